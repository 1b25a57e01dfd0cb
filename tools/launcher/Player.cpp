/*
 * Turns the player's options into a running app and its exit code. RunPlayer reads the settings
 * override, lets MakeEngineOptions combine it with the app folder's own settings, and makes the
 * host that provides the engine and the UI. The Java side, if asked for, the driver and the
 * download line are attached next, and the scene is built last, just before the frames run. The
 * driver's exit code, once set, takes precedence over the engine's.
 */
#include "tools/launcher/Player.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "launcher/DownloadProgress.h"
#include "launcher/GameLauncher.h"
#include "launcher/LauncherHost.h"
#include "platform/engine/Engine.h"
#include "platform/java/JavaHandle.h"
#include "platform/java/JavaMessages.h"
#include "platform/java/JavaVm.h"
#include "platform/json/SettingsFile.h"
#include "platform/ui/Ui.h"
#include "tools/launcher/DownloadLine.h"
#include "tools/launcher/PlayerDriver.h"

namespace game::player {

namespace {

using platform::engine::Engine;
using platform::engine::GameObject;

// Read in binary, so the text reaches the parser without newline translation. A file that cannot
// be opened throws here, naming its path.
nlohmann::json ReadJsonFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return platform::json::ParseSettingsText(text, path.string());
}

// The components an app's scene may name.
const std::map<std::string, std::function<void(GameObject&)>>& ComponentFactories() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. A component needs an entry here before a scene can name it.
    static const std::map<std::string, std::function<void(GameObject&)>> factories{
        {"GameLauncher", [](GameObject& object) { object.AddComponent<game::launcher::GameLauncher>(); }},
    };
    return factories;
}

// Makes one object per entry and adds its components in list order: {"name": "Boot", "components":
// ["GameLauncher"]} gives an object Boot with one component. An entry without "components" makes a
// bare object; one without "name" throws. An unknown component throws when it is reached, with the
// earlier objects already made.
void BuildFirstScene(Engine& engine) {
    const auto it = engine.Settings().find("scene");
    if (it == engine.Settings().end() || !it->is_array())
        throw std::runtime_error("the app's settings have no 'scene'");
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

// The desktop's stand-in for Android: a Java VM with the app's Java side, messages from Java routed
// to the scene, and the app's launch activity created as Android would at process start.
void StartJava(Engine& engine, const PlayerOptions& options,
               std::optional<platform::java::MessageRoute>& route) {
    platform::java::VmOptions vm{options.JavaClassPath,
                                 {},
                                 {"-Dstandin.package=" + engine.App().Identifier,
                                  "-Dstandin.launchActivity=" + options.LaunchActivity}};
    vm.Options.insert(vm.Options.end(), options.JavaOptions.begin(), options.JavaOptions.end());
    platform::java::StartVm(vm);
    // Set up before the launch activity is created, so that a message sent during its creation
    // already has a route. The callback refers to the engine and must not outlive it.
    route.emplace([&engine](std::string object, std::string method, std::string text) {
        engine.PostMessage(std::move(object), std::move(method), std::move(text));
    });
    platform::java::JavaClass::Find("platform.standin.SystemStandIn")
        .CallStaticObject("launch", platform::java::JavaType{"android.app.Activity"});
}

platform::engine::EngineOptions MakeEngineOptions(const PlayerOptions& options,
                                                  const nlohmann::json& override) {
    const std::filesystem::path app = std::filesystem::absolute(options.AppFolder);
    auto settings = ReadJsonFile(app / "resources" / "settings.json");
    // The merged copy serves only the "app" section read below. The engine receives the override
    // separately, through SettingsOverride.
    platform::json::MergeSettings(settings, override);

    platform::engine::EngineOptions engineOptions;
    engineOptions.App.IsEditor = options.Editor;
    const auto platform = platform::engine::ParseRuntimePlatform(options.Platform);
    if (!platform) throw std::runtime_error("unknown platform: " + options.Platform);
    engineOptions.App.Platform = *platform;
    engineOptions.App.ReadSettings(settings.value("app", nlohmann::json::object()));
    engineOptions.Paths.ResourcesPath = app / "resources";
    engineOptions.Paths.DataPath = app / "data";
    engineOptions.Paths.SandboxPath =
        options.SandboxFolder.empty() ? app / "sandbox" : std::filesystem::absolute(options.SandboxFolder);
    // Rounded to whole microseconds: 16.6667 ms becomes 16667. Zero or a negative step leaves the
    // clock mode at its default.
    if (options.VirtualStepMs > 0) {
        engineOptions.Clock = platform::engine::ClockMode::Virtual;
        engineOptions.VirtualStep = std::chrono::microseconds(std::llround(options.VirtualStepMs * 1000));
    }
    engineOptions.SettingsOverride = override;
    return engineOptions;
}

}  // namespace

// Locals are destroyed in reverse order, so the driver and the Java message route, which both
// refer to the engine, are gone before the host. Keep them declared after it.
int RunPlayer(const PlayerOptions& options) {
    const auto override =
        options.SettingsOverride.empty() ? nlohmann::json::object() : ReadJsonFile(options.SettingsOverride);
    game::launcher::LauncherHostOptions hostOptions;
    hostOptions.Engine = MakeEngineOptions(options, override);
    if (options.Headless) hostOptions.Ui.Render.Mode = platform::ui::RenderMode::Offscreen;
    hostOptions.ModulesFolder = std::filesystem::absolute(options.AppFolder) / "modules";
    // The player's servers are up before it starts, as a phone's are.
    hostOptions.StartEarly = true;
    game::launcher::LauncherHost host(std::move(hostOptions));
    auto& engine = host.Engine();

    std::optional<platform::java::MessageRoute> javaMessages;
    if (!options.JavaClassPath.empty()) StartJava(engine, options, javaMessages);

    // The driver and the download line come before the scene, so both are in place when the
    // GameLauncher component is added.
    PlayerDriver driver(engine, host.Ui(), options);
    DownloadLine downloadLine(game::launcher::DownloadProgress::Launch());
    BuildFirstScene(engine);
    const int exitCode = engine.Run(options.MaxFrames);
    // With ExitOnLaunch, a run that ends before the driver has decided returns 3, for example when
    // MaxFrames is 600 and frame 600 finds the packages still downloading. Without it the driver
    // sets no code, and the engine's own is returned below.
    if (options.ExitOnLaunch && !driver.ExitCode()) {
        engine.GetLog().Info("[player] frame limit reached before the launch ended");
        return 3;
    }
    return driver.ExitCode().value_or(exitCode);
}

}  // namespace game::player
