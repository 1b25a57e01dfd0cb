// LaunchWorld: everything a launch runs on, real and in one process, for the launcher's tests.
//
// A temporary app folder with the example app's resources (a test may change them before the
// engine starts), a dev server on loopback over HTTPS serving a release folder, an engine under
// the virtual clock (10 ms per frame), the UI toolkit drawing offscreen, the web client trusting
// the dev server's authority, the code loader and the metadata registry with the prebuilt part's
// modules (all made by the player's own composition root), and a shipped data folder copied from
// the app's. The app's deployment
// settings point at the dev server. AddLauncher() puts the GameLauncher on its scene object, as
// the app's first scene does.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "launcher/GameLauncher.h"
#include "launcher/LauncherHost.h"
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
    // Runs on the shipped data folder (a copy of the app's, with the build's metadata.bytes) before
    // the engine starts.
    std::function<void(const std::filesystem::path& data)> PrepareData;
    // The app's own version text (AppInfo::Version); unset keeps the engine's default.
    std::optional<std::string> AppVersion;
    // The remote log service's base address ("https://host:port"); empty: the dev server.
    std::string LogHost;
    // The version service's and the content server's base addresses, as LogHost.
    std::string PlatformHost;
    std::string CdnServer;
    // Headers the server sends with every answer.
    tools::devserver::Fields ServerHeaders;
    // How long (real time) a frame with nothing due may wait for network I/O; unset keeps the
    // engine's default. A short wait runs many frames of frame time while a request hangs.
    std::optional<std::chrono::milliseconds> IdleFrameWait;
    // The shipped data folder; empty: "data" in the world's folder.
    std::filesystem::path DataFolder;
    // The file-system seam under the engine's files and the loader's symbol store; null: the real one.
    platform::engine::FileSystem* Files = nullptr;
};

// A valid version answer for digests and a metadata tag.
nlohmann::json VersionAnswer(const std::string& asmCore = "core", const std::string& asmMain = "main",
                             const std::string& asmMetas = "tag1");

class LaunchWorld {
public:
    explicit LaunchWorld(LaunchWorldOptions options = {});
    ~LaunchWorld();

    platform::engine::Engine& Engine() noexcept { return _host->Engine(); }
    platform::ui::Ui& Ui() noexcept { return _host->Ui(); }
    tools::devserver::DevServer& Server() noexcept { return *_server; }
    platform::codeloader::SharedObjectLoader& Loader() noexcept { return _host->Loader(); }
    platform::web::WebClient& Web() noexcept { return _host->Web(); }
    // The prebuilt part's modules, registered as the player registers them.
    platform::codeloader::AotModuleRegistry& Registry() noexcept { return _host->Registry(); }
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
    // Version requests that reached the server (faulted or not).
    std::size_t VersionRequestCount() const;
    // The decoded `message` of each report that reached the server, in arrival order.
    std::vector<std::string> ReportMessages() const;

private:
    LaunchWorldOptions _options;
    TemporaryFolder _folder;
    std::unique_ptr<tools::devserver::DevServer> _server;
    std::unique_ptr<game::launcher::LauncherHost> _host;
};

// A fault on the version service's path: `count` requests (negative: all), `value` as in FaultRule.
tools::devserver::FaultRule VersionFault(tools::devserver::FaultKind kind, int count = -1,
                                         std::int64_t value = 0);

// The value of the field `name` (the first of that name), or none.
std::optional<std::string> FieldValue(const tools::devserver::Fields& fields, const std::string& name);

// Every PlatformSettings field as "Name=value", in declaration order, none as "(none)".
std::string DescribePlatformSettings();
// What DescribePlatformSettings gives before the version check has published anything.
inline constexpr const char* UnsetPlatformSettings =
    "BuildType=0 GameVersion=(none) ResVersion=0 IsAuditing=false IsPre=0 Manifest=(none) Platform=0 "
    "Url=(none) "
    "Wss=(none)";

// Puts every PlatformSettings field back to zero, false or none (they are process-wide).
void ResetPlatformSettings();

}  // namespace testing_support
