// Game.Main: the sample game's entry. StartGame logs what the launcher published, shows that it
// runs against Game.Core, starts the publisher SDK (init with the app's version, then login once
// the SDK is ready, each answer logged) and removes the launch screen a little later, as a game
// does once its own first screen is ready. Where there is no Java side (the editor without a
// Java VM) the SDK is reported unavailable and the game goes on without it.
#include <exception>
#include <string>

#include "bridge/PlixRecords.h"
#include "bridge/PlixSdkBridge.h"
#include "core/GameCore.h"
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
        game::view::LauncherView::Destroy();
        GetEngine().GetLog().Info("[Game.Main] launch screen removed");
    }
};

namespace {

// The handlers stay on the process-wide bridge beyond the engine that set them (tests run several
// engines in one process), so they look the engine up when they run.
platform::engine::Log& CurrentLog() { return platform::engine::Engine::Current().GetLog(); }

void OnSdkLogin(const std::string& json) {
    try {
        const auto info = platform::json::ReadRecord<game::bridge::PlixLoginResultInfo>(json);
        CurrentLog().Info("[Game.Main] sdk login: code " + std::to_string(info.code) + ", uid " +
                          info.uid.value_or("(none)") + ", user " + info.user_name.value_or("(none)") +
                          ", channel " + info.channel.value_or("(none)"));
    } catch (const std::exception& e) {
        CurrentLog().Warning("[Game.Main] sdk login answer unreadable: " + std::string(e.what()));
    }
}

void OnSdkReady() {
    CurrentLog().Info("[Game.Main] sdk initialised");
    try {
        game::bridge::PlixSdkBridge::Instance().Login();
    } catch (const std::exception& e) {
        CurrentLog().Warning("[Game.Main] sdk login not sent: " + std::string(e.what()));
    }
}

void OnSdkLoginFailed(const std::string& msg) { CurrentLog().Info("[Game.Main] sdk login failed: " + msg); }

void StartSdk(platform::engine::Engine& engine) {
    try {
        auto& sdk = game::bridge::PlixSdkBridge::Instance();
        sdk.InitCallback = OnSdkReady;
        sdk.LoginSuccessCallback = OnSdkLogin;
        sdk.LoginFailCallback = OnSdkLoginFailed;
        sdk.Init(engine.App().Version);
    } catch (const std::exception& e) {
        engine.GetLog().Info("[Game.Main] sdk unavailable: " + std::string(e.what()));
    }
}

}  // namespace

struct GameMain {
    static void StartGame() {
        auto& engine = platform::engine::Engine::Current();
        auto& log = engine.GetLog();
        log.Info("[Game.Main] StartGame: " + game::core::DescribeBuild());
        log.Info("[Game.Main] PlatformSettings: Platform=" + std::to_string(PlatformSettings::Platform) +
                 " IsPre=" + std::to_string(PlatformSettings::IsPre) +
                 " Manifest=" + PlatformSettings::Manifest.value_or("(none)") +
                 " Url=" + PlatformSettings::Url.value_or("(none)") +
                 " Wss=" + PlatformSettings::Wss.value_or("(none)"));
        StartSdk(engine);
        engine.CreateObject("Game").AddComponent<GameBehaviour>();
    }
};

}  // namespace game::main

CODELOADER_EXPORT_MODULE(
    "Game.Main",
    platform::codeloader::ExportType("Game.Main.GameMain",
                                     platform::codeloader::ExportMethod("StartGame",
                                                                        &game::main::GameMain::StartGame)));
