#include "launcher/GameLauncher.h"
#include "launcher/ProcessRestart.h"
#include "platform/engine/Engine.h"

namespace game::launcher {

void GameLauncher::Restart() {
    auto& engine = GetEngine();
    // Queued only: the next launch sends it.
    ReportOutcome(
        _record.Report.Cause == view::CauseSignatureRefused ? view::OutcomeRefused : view::OutcomeRestart,
        true);
    RestartProcess(engine.App().Identifier, engine.GetLog());
}

}  // namespace game::launcher
