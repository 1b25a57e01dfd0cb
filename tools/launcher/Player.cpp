#include "tools/launcher/Player.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "launcher/GameLauncher.h"
#include "launcher/PrebuiltModules.h"
#include "platform/codeloader/AotModuleRegistry.h"
#include "platform/codeloader/SharedObjectLoader.h"
#include "platform/engine/Engine.h"
#include "platform/java/JavaHandle.h"
#include "platform/java/JavaMessages.h"
#include "platform/java/JavaVm.h"
#include "platform/ui/Ui.h"
#include "platform/web/WebClient.h"
#include "tools/launcher/PlayerDriver.h"

namespace game::player {

namespace {

using platform::engine::Engine;
using platform::engine::GameObject;

nlohmann::json ReadJsonFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    auto json = nlohmann::json::parse(file, nullptr, false);
    if (!json.is_object()) throw std::runtime_error(path.string() + " is not one JSON object");
    return json;
}

// The components an app's scene may name.
const std::map<std::string, std::function<void(GameObject&)>>& ComponentFactories() {
    static const std::map<std::string, std::function<void(GameObject&)>> factories{
        {"GameLauncher", [](GameObject& object) { object.AddComponent<game::launcher::GameLauncher>(); }},
    };
    return factories;
}

void BuildFirstScene(Engine& engine) {
    const auto it = engine.Settings().find("scene");
    if (it == engine.Settings().end() || !it->is_array()) throw std::runtime_error("the app's settings have no 'scene'");
    for (const auto& entry : *it) {
        auto& object = engine.CreateObject(entry.at("name").get<std::string>());
        for (const auto& name : entry.value("components", nlohmann::json::array())) {
            const auto factory = ComponentFactories().find(name.get<std::string>());
            if (factory == ComponentFactories().end())
                throw std::runtime_error("unknown component in the app's scene: " + name.get<std::string>());
            factory->second(object);
        }
    }
}

// The editor has the game's modules loaded already, in the order the settings list them (a module
// resolves against the ones before it).
void LoadEditorModules(Engine& engine, platform::codeloader::CodeLoader& loader) {
    for (const auto& name : engine.Settings().value("editorModules", nlohmann::json::array()))
        loader.LoadByName(name.get<std::string>());
}

// The desktop's stand-in for Android: a Java VM with the app's Java side, messages from Java routed
// to the scene, and the app's launch activity created as Android would at process start.
void StartJava(Engine& engine, const PlayerOptions& options, std::optional<platform::java::MessageRoute>& route) {
    platform::java::VmOptions vm{options.JavaClassPath,
                                 {},
                                 {"-Dstandin.package=" + engine.App().Identifier,
                                  "-Dstandin.launchActivity=" + options.LaunchActivity}};
    vm.Options.insert(vm.Options.end(), options.JavaOptions.begin(), options.JavaOptions.end());
    platform::java::StartVm(vm);
    route.emplace([&engine](std::string object, std::string method, std::string text) {
        engine.PostMessage(std::move(object), std::move(method), std::move(text));
    });
    platform::java::JavaClass::Find("platform.standin.SystemStandIn")
        .CallStaticObject("launch", platform::java::JavaType{"android.app.Activity"});
}

platform::engine::EngineOptions MakeEngineOptions(const PlayerOptions& options, const nlohmann::json& override) {
    const std::filesystem::path app = std::filesystem::absolute(options.AppFolder);
    auto settings = ReadJsonFile(app / "resources" / "settings.json");
    for (const auto& [name, value] : override.items()) settings[name] = value;

    platform::engine::EngineOptions engineOptions;
    engineOptions.App.IsEditor = options.Editor;
    const auto platform = platform::engine::ParseRuntimePlatform(options.Platform);
    if (!platform) throw std::runtime_error("unknown platform: " + options.Platform);
    engineOptions.App.Platform = *platform;
    const auto appSection = settings.value("app", nlohmann::json::object());
    engineOptions.App.Version = appSection.value("version", engineOptions.App.Version);
    engineOptions.App.Identifier = appSection.value("identifier", engineOptions.App.Identifier);
    engineOptions.Paths.ResourcesPath = app / "resources";
    engineOptions.Paths.DataPath = app / "data";
    engineOptions.Paths.SandboxPath =
        options.SandboxFolder.empty() ? app / "sandbox" : std::filesystem::absolute(options.SandboxFolder);
    if (options.VirtualStepMs > 0) {
        engineOptions.Clock = platform::engine::ClockMode::Virtual;
        engineOptions.VirtualStep = std::chrono::microseconds(std::llround(options.VirtualStepMs * 1000));
    }
    engineOptions.SettingsOverride = override;
    return engineOptions;
}

}  // namespace

int RunPlayer(const PlayerOptions& options) {
    const auto override =
        options.SettingsOverride.empty() ? nlohmann::json::object() : ReadJsonFile(options.SettingsOverride);
    auto engineOptions = MakeEngineOptions(options, override);
    // The loader outlives the engine: the scene's objects may run code of the loaded modules
    // until the engine's end.
    const auto app = std::filesystem::absolute(options.AppFolder);
    platform::codeloader::SharedObjectLoader loader(
        {options.Editor ? (app / "modules").string() : std::string(), (engineOptions.Paths.SandboxPath / "debug").string()},
        *engineOptions.Files);
    Engine engine(std::move(engineOptions));

    platform::ui::UiOptions uiOptions;
    if (options.Headless) uiOptions.Render.Mode = platform::ui::RenderMode::Offscreen;
    platform::ui::Ui ui(engine, uiOptions);

    engine.ProvideService<platform::codeloader::CodeLoader>(&loader);

    if (options.Editor) LoadEditorModules(engine, loader);

    platform::codeloader::AotModuleRegistry registry;
    game::launcher::RegisterPrebuiltModules(registry);
    engine.ProvideService(&registry);

    auto webSettings = platform::web::WebSettings::FromJson(engine.Settings().value("web", nlohmann::json::object()));
    webSettings.DataFolder = engine.Paths().DataPath;
    platform::web::WebClient web(engine, webSettings);
    engine.ProvideService(&web);

    std::optional<platform::java::MessageRoute> javaMessages;
    if (!options.JavaClassPath.empty()) StartJava(engine, options, javaMessages);

    PlayerDriver driver(engine, ui, options);
    BuildFirstScene(engine);
    const int exitCode = engine.Run(options.MaxFrames);
    engine.ProvideService<platform::web::WebClient>(nullptr);
    engine.ProvideService<platform::codeloader::AotModuleRegistry>(nullptr);
    engine.ProvideService<platform::codeloader::CodeLoader>(nullptr);
    if (options.ExitOnLaunch && !driver.ExitCode()) {
        engine.GetLog().Info("[player] frame limit reached before the launch ended");
        return 3;
    }
    return driver.ExitCode().value_or(exitCode);
}

}  // namespace game::player
