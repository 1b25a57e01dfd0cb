// The launch's outcome report: the record's values sent once the launch has ended, never before
// the entry is called and never awaited (OutcomeReporter.h).
#include "launcher/AppSettings.h"
#include "launcher/GameLauncher.h"
#include "launcher/OutcomeReporter.h"
#include "platform/engine/Engine.h"

namespace game::launcher {

std::int64_t GameLauncher::MillisecondsSince(std::chrono::microseconds from) const noexcept {
    return std::chrono::duration_cast<std::chrono::milliseconds>(GetEngine().Time() - from).count();
}

void GameLauncher::ReportOutcome(std::string_view outcome, bool restarting) noexcept {
    try {
        auto& engine = GetEngine();
        if (engine.App().IsEditor) return;
        const AppSettings& settings = AppSettingsOf(engine);
        OutcomeReporter reporter(engine, engine.Paths().SandboxPath, settings.Deployment.LogHost,
                                 settings.OutcomeReports);
        if (_record.Reported) {
            if (!restarting) reporter.Report(nullptr, false);
            return;
        }
        _record.Reported = true;
        _record.Report.Outcome = outcome;
        reporter.Report(_record.Sampled ? &_record.Report : nullptr, restarting);
    } catch (const std::exception& failure) {
        // A report never changes the launch; only the local log hears of it.
        GetEngine().GetLog().Warning(std::string("[OutcomeReport] not reported: ") + failure.what());
    }
}

}  // namespace game::launcher
