// LaunchWorld: everything a launch runs on, real and in one process, for the launcher's tests.
//
// A temporary app folder with the example app's resources (a test may change them before the
// engine starts), a dev server on loopback over HTTPS serving a release folder, an engine under
// the virtual clock (10 ms per frame), the UI toolkit drawing offscreen, the web client trusting
// the dev server's authority, the code loader and the metadata registry. The app's deployment
// settings point at the dev server. AddLauncher() puts the GameLauncher on its scene object, as
// the app's first scene does.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "launcher/GameLauncher.h"
#include "platform/codeloader/AotModuleRegistry.h"
#include "platform/codeloader/SharedObjectLoader.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Ui.h"
#include "platform/web/WebClient.h"
#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/DevServer.h"

namespace testing_support {

struct LaunchWorldOptions {
    bool Editor = true;
    platform::engine::RuntimePlatform Platform = platform::engine::RuntimePlatform::Android;
    // The editor's modules folder; defaults to the example game's modules.
    std::filesystem::path ModulesFolder;
    // Modules the editor has loaded before the launch, in order.
    std::vector<std::string> EditorModules{"Game.Core", "Game.Main"};
    // Runs on the resources folder before the engine reads it.
    std::function<void(const std::filesystem::path& resources)> PrepareResources;
    // Runs on the release folder before the server starts (version.json, content/).
    std::function<void(const std::filesystem::path& release)> PrepareRelease;
    // Web settings over the defaults (short timeouts for fault tests).
    nlohmann::json Web = nlohmann::json::object();
    // Fault rules the server starts with.
    std::vector<tools::devserver::FaultRule> Faults;
    // A sandbox folder to use instead of a fresh one (a second launch on the same device).
    std::filesystem::path Sandbox;
};

// A valid version answer for digests and a metadata tag.
nlohmann::json VersionAnswer(const std::string& asmCore = "core", const std::string& asmMain = "main",
                             const std::string& asmMetas = "tag1");

class LaunchWorld {
public:
    explicit LaunchWorld(LaunchWorldOptions options = {});
    ~LaunchWorld();

    platform::engine::Engine& Engine() noexcept { return *_engine; }
    platform::ui::Ui& Ui() noexcept { return *_ui; }
    tools::devserver::DevServer& Server() noexcept { return *_server; }
    platform::codeloader::SharedObjectLoader& Loader() noexcept { return *_loader; }
    std::filesystem::path Root() const { return _folder.Path(); }
    std::filesystem::path Release() const { return _folder.Path() / "release"; }
    std::filesystem::path Sandbox() const;

    game::launcher::GameLauncher& AddLauncher();
    // Runs frames until the boot has started the game or failed, or `maxFrames` ran.
    game::launcher::BootOutcome RunUntilBootEnds(std::uint64_t maxFrames = 20000);
    // The captured log as "<level> <text>" lines, and just those of one level.
    std::vector<std::string> Lines();
    std::vector<std::string> Lines(platform::engine::LogLevel level);
    // The launch screen's status line, or none without a screen.
    std::optional<std::string> StatusLine() const;
    bool IsRetryPanelShown() const;
    // Clicks the retry button through the toolkit's hit test.
    void PressRetry();
    void WriteVersionAnswer(const nlohmann::json& answer);

private:
    LaunchWorldOptions _options;
    TemporaryFolder _folder;
    std::unique_ptr<platform::codeloader::SharedObjectLoader> _loader;
    std::unique_ptr<tools::devserver::DevServer> _server;
    std::unique_ptr<platform::engine::Engine> _engine;
    std::unique_ptr<platform::ui::Ui> _ui;
    std::unique_ptr<platform::codeloader::AotModuleRegistry> _registry;
    std::unique_ptr<platform::web::WebClient> _web;
};

// Puts every PlatformSettings field back to zero, false or none (they are process-wide).
void ResetPlatformSettings();

}  // namespace testing_support
