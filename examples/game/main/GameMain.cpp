// Game.Main: the sample game's entry. StartGame logs what the launcher published, shows that it
// runs against Game.Core, and removes the launch screen a little later, as a game does once its
// own first screen is ready.
#include <string>

#include "examples/game/core/GameCore.h"
#include "launcher/PlatformSettings.h"
#include "platform/codeloader/ModuleExport.h"
#include "platform/engine/Engine.h"
#include "platform/tasks/Delay.h"
#include "view/LauncherView.h"

namespace game::main {

using game::launcher::PlatformSettings;

// The game's first behaviour: waits for its own screen, then takes the launch screen down.
class GameBehaviour final : public platform::engine::Component {
public:
    void Start() override { StartTask(RemoveLaunchScreenAsync()); }

private:
    platform::tasks::Task<void> RemoveLaunchScreenAsync() {
        co_await platform::tasks::Delay(1500);
        game::launcher::LauncherView::Destroy();
        GetEngine().GetLog().Info("[Game.Main] launch screen removed");
    }
};

struct GameMain {
    static void StartGame() {
        auto& engine = platform::engine::Engine::Current();
        auto& log = engine.GetLog();
        log.Info("[Game.Main] StartGame: " + game::core::DescribeBuild());
        log.Info("[Game.Main] PlatformSettings: Platform=" + std::to_string(PlatformSettings::Platform) +
                 " IsPre=" + std::to_string(PlatformSettings::IsPre) +
                 " Manifest=" + PlatformSettings::Manifest.value_or("(none)") +
                 " Url=" + PlatformSettings::Url.value_or("(none)") + " Wss=" + PlatformSettings::Wss.value_or("(none)"));
        engine.CreateObject("Game").AddComponent<GameBehaviour>();
    }
};

}  // namespace game::main

CODELOADER_EXPORT_MODULE("Game.Main", platform::codeloader::ExportType("Game.Main.GameMain",
                                                                       platform::codeloader::ExportMethod(
                                                                           "StartGame", &game::main::GameMain::StartGame)));
