// Game.Main, a broken build: its entry aborts the process, as a new build that crashes at start
// does. Packed like the real Game.Main, it shows what the launcher does on the next launches (the
// last-good fallback) and lets the tests crash a real player with it.
#include <cstdlib>

#include "platform/codeloader/ModuleExport.h"
#include "platform/engine/Engine.h"

namespace game::main {

struct GameMain {
    static void StartGame() {
        platform::engine::Engine::Current().GetLog().Info("[Game.Main] StartGame: this build aborts");
        std::abort();
    }
};

}  // namespace game::main

CODELOADER_EXPORT_MODULE(
    "Game.Main",
    platform::codeloader::ExportType("Game.Main.GameMain",
                                     platform::codeloader::ExportMethod("StartGame",
                                                                        &game::main::GameMain::StartGame)));
