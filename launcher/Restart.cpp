#include "launcher/GameLauncher.h"

#include "launcher/CacheWrites.h"
#include "launcher/ProcessRestart.h"
#include "platform/engine/Engine.h"

namespace game::launcher {

void GameLauncher::Restart() {
    auto& engine = GetEngine();
    // Queued only: the next launch sends it.
    ReportOutcome(
        _record.Report.Cause == view::CauseSignatureRefused ? view::OutcomeRefused : view::OutcomeRestart,
        true);
    // A process that replaces itself would cut the writes short: the new one would fetch again.
    if (auto* writes = Writes()) writes->Finish();
    RestartProcess(engine.App().Identifier, engine.GetLog());
}

}  // namespace game::launcher
