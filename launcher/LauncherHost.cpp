/*
 * Builds the objects a launch runs on and hands them to the engine as services. The loader comes
 * first, then the engine, then the settings read from it, because the web client, the web sockets
 * and the editor's modules are configured from those settings. An early start slips the web
 * client, the version request and the cached packages' decode in before the UI toolkit. The
 * services are raw pointers to members of the host, so the destructor withdraws them while the
 * engine still exists.
 */
#include "launcher/LauncherHost.h"

#include "launcher/AppSettings.h"
#include "launcher/GameLauncher.h"
#include "launcher/PrebuiltModules.h"

namespace game::launcher {

namespace {

// `writes` is the host's own member, still null at this point. It is captured by reference so that
// the loader finds the queue once the constructor has made it; a copied raw pointer would stay
// null.
platform::codeloader::SharedObjectLoaderOptions LoaderOptions(const LauncherHostOptions& options,
                                                              const std::unique_ptr<CacheWrites>& writes) {
    const auto& engine = options.Engine;
    const auto debug = options.DebugFolder.empty() ? engine.Paths.SandboxPath / "debug" : options.DebugFolder;
    return {engine.App.IsEditor ? options.ModulesFolder.string() : std::string(),
            debug.string(),
            {},
            [&writes](std::function<void()> write) {
                if (writes) {
                    writes->Add(std::move(write));
                } else {
                    // Without a queue, before it is made or after the destructor has reset it, the
                    // write runs at once on the calling thread.
                    write();
                }
            }};
}

}  // namespace

LauncherHost::LauncherHost(LauncherHostOptions options)
    : _loader(std::make_unique<platform::codeloader::SharedObjectLoader>(LoaderOptions(options, _writes),
                                                                         *options.Engine.Files)) {
    _engine = std::make_unique<platform::engine::Engine>(options.Engine);
    _writes = std::make_unique<CacheWrites>(_engine->GetLog());
    _settings = ReadAppSettings(_engine->Settings());
    // A copy, so that the data folder is filled in for the client while _settings stays as it was
    // read.
    auto webSettings = _settings.Web;
    webSettings.DataFolder = _engine->Paths().DataPath;
    // Made before the UI toolkit when the launch starts early, so that its request travels meanwhile.
    if (options.StartEarly) {
        _web = std::make_unique<platform::web::WebClient>(*_engine, webSettings);
        StartEarly();
    }
    _ui = std::make_unique<platform::ui::Ui>(*_engine, options.Ui);
    _registry = std::make_unique<platform::codeloader::AotModuleRegistry>();
    RegisterPrebuiltModules(*_registry);
    // An early start has already made the client and may have a request under way on it, so that
    // one is kept.
    if (!_web) _web = std::make_unique<platform::web::WebClient>(*_engine, webSettings);
    _webSockets = {webSettings.CaBundle, webSettings.AllowPlainWebSocket};
    _engine->ProvideService(&_settings);
    _engine->ProvideService(_writes.get());
    _engine->ProvideService(&_settings.Notice);
    _engine->ProvideService<platform::codeloader::CodeLoader>(_loader.get());
    _engine->ProvideService(_registry.get());
    _engine->ProvideService(_web.get());
    _engine->ProvideService(&_webSockets);
    // Null when the host did not start early or runs in the editor.
    _engine->ProvideService(_earlyDecode.get());
    if (_engine->App().IsEditor) LoadEditorModules(options.EditorModules.value_or(_settings.EditorModules));
}

LauncherHost::~LauncherHost() {
    // Pending writes use the loader's symbol store and the engine's log and files.
    _engine->ProvideService<CacheWrites>(nullptr);
    _writes.reset();
    _engine->ProvideService<EarlyPackageDecode>(nullptr);
    // The decode was given the engine's files and the loader, so it is destroyed ahead of both.
    _earlyDecode.reset();
    _engine->ProvideService<platform::websocket::WebSocketSettings>(nullptr);
    _engine->ProvideService<platform::web::WebClient>(nullptr);
    _engine->ProvideService<platform::codeloader::AotModuleRegistry>(nullptr);
    _engine->ProvideService<platform::codeloader::CodeLoader>(nullptr);
    _engine->ProvideService<view::LaunchNotice>(nullptr);
    _engine->ProvideService<AppSettings>(nullptr);
    _web.reset();
    _ui.reset();
    _engine.reset();
    _registry.reset();
    _loader.reset();
}

void LauncherHost::StartEarly() {
    std::vector<std::uint8_t> buildMark;
    try {
        buildMark = _engine->GetResources().ReadBytes(GameLauncher::BuildMarkFileName);
    } catch (const std::exception&) {
        // The launcher's Init meets the same failure and tells it.
    }
    // The mark is empty when reading it failed or gave no bytes. The check also guards
    // buildMark[0] below. Skipping the request does not skip the decode, which starts either way
    // outside the editor.
    if (!buildMark.empty()) {
        _web->StartPostEarly(VersionServiceUrl(_settings.Deployment.PlatformHost),
                             VersionRequestFields(buildMark[0], _engine->App().Version));
    }
    if (_engine->App().IsEditor) return;
    _earlyDecode = std::make_unique<EarlyPackageDecode>(_engine->Files(), *_loader,
                                                        _engine->Paths().SandboxPath.string(),
                                                        std::vector<std::string>{"Game.Core", "Game.Main"});
}

void LauncherHost::LoadEditorModules(const std::vector<std::string>& names) {
    for (const auto& name : names) _loader->LoadByName(name);
}

}  // namespace game::launcher
