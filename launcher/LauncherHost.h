// LauncherHost: the composition root of a launch, everything the launcher runs on, made in one
// place for the desktop player and for the launch tests alike.
//
// It makes, in this order, the code loader (which outlives the engine: the scene's objects may run
// code of the loaded modules until the engine's end), the engine, whose settings it then reads as
// one checked value (ReadAppSettings: unknown keys, missing hosts, a value of a wrong type or
// range in any section, a CA bundle that is not there), the UI toolkit,
// the registry of the prebuilt part's modules for the metadata supplement, and the web client with the app's
// "web" settings; it provides the app's settings (AppSettings, and the launch screen's notice on its own),
// the loader, the registry, the web client and the web sockets' settings (the same section's CA bundle and
// allowPlainWebSocket, so every web-socket client the game makes trusts what the web client trusts) to the
// engine as services and, in the editor, loads the editor's modules in order. One file-system seam
// (EngineOptions::Files) serves the engine's files and the loader's symbol store. The launch's
// cache writes (CacheWrites, a service too) take the symbol store's writes and the launcher's cache
// files off the launch's path. With StartEarly the web client is made before the UI toolkit and
// the version request goes out at once, and the cached packages' decode (a service too) starts
// beside it; a build mark it cannot read starts no request, the launcher then failing as it
// would. Destroying the host first finishes those writes, then withdraws the services and destroys
// the parts in reverse order.
//
// On failure the constructor throws what the failing part threw (a setting that fails the check, a
// second engine in the process, a renderer that cannot start, an editor module that does not load)
// and leaves nothing made. Main thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/AppSettings.h"
#include "launcher/CacheWrites.h"
#include "launcher/EarlyPackageDecode.h"
#include "platform/codeloader/AotModuleRegistry.h"
#include "platform/codeloader/SharedObjectLoader.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Ui.h"
#include "platform/web/WebClient.h"
#include "platform/websocket/WebSocketSettings.h"

namespace game::launcher {

struct LauncherHostOptions {
    platform::engine::EngineOptions Engine;
    platform::ui::UiOptions Ui;
    // The editor's modules folder; used only when Engine.App.IsEditor.
    std::filesystem::path ModulesFolder;
    // The modules the editor has loaded before the launch, in order (a module resolves against the
    // ones before it); none: the app settings' "editorModules".
    std::optional<std::vector<std::string>> EditorModules;
    // Where the loader keeps symbol images by build-id; empty: "debug" in the sandbox folder.
    std::filesystem::path DebugFolder;
    // Starts the launch's slow first steps while the rest of the app is made: the version request
    // the launcher will send (WebClient::StartPostEarly), and on a device the decode of the cached
    // packages (EarlyPackageDecode). Off for hosts whose servers are set up after the host.
    bool StartEarly = false;
};

class LauncherHost {
public:
    explicit LauncherHost(LauncherHostOptions options);
    ~LauncherHost();
    LauncherHost(const LauncherHost&) = delete;
    LauncherHost& operator=(const LauncherHost&) = delete;

    platform::engine::Engine& Engine() noexcept { return *_engine; }
    platform::ui::Ui& Ui() noexcept { return *_ui; }
    platform::codeloader::SharedObjectLoader& Loader() noexcept { return *_loader; }
    platform::codeloader::AotModuleRegistry& Registry() noexcept { return *_registry; }
    platform::web::WebClient& Web() noexcept { return *_web; }
    const AppSettings& Settings() const noexcept { return _settings; }

private:
    void LoadEditorModules(const std::vector<std::string>& names);
    void StartEarly();

    // Declared first: the loader's options refer to it before it is made.
    std::unique_ptr<CacheWrites> _writes;
    std::unique_ptr<platform::codeloader::SharedObjectLoader> _loader;
    std::unique_ptr<platform::engine::Engine> _engine;
    std::unique_ptr<platform::ui::Ui> _ui;
    std::unique_ptr<platform::codeloader::AotModuleRegistry> _registry;
    std::unique_ptr<platform::web::WebClient> _web;
    std::unique_ptr<EarlyPackageDecode> _earlyDecode;
    platform::websocket::WebSocketSettings _webSockets;
    AppSettings _settings;
};

}  // namespace game::launcher
