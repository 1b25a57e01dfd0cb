#include "launcher/GameLauncher.h"
#include "launcher/ProcessRestart.h"
#include "platform/engine/Engine.h"

namespace game::launcher {

void GameLauncher::Restart() {
    auto& engine = GetEngine();
    RestartProcess(engine.App().Identifier, engine.GetLog());
}

}  // namespace game::launcher
