/*
 * Sets up the files a simulated device needs and turns them into the player's command line.
 * Construction writes the release, starts the server on it and then writes the settings override,
 * which needs the server's address. Launch takes the common arguments, adds the caller's and hands
 * them to RunPlayer. Sandbox, journal, override and run output all live in the world's one folder,
 * so successive launches share them.
 */
#include "tests/e2e/DeviceWorld.h"

#include "tests/engine/ServerOverride.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace e2e_support {

namespace {

using testing_support::WriteFile;

// Written unchanged as the release's version.json. The hosts end in .test, a reserved domain that
// resolves to no public server.
constexpr const char* VersionAnswer =
    R"({"retcode":0,"platform":3,"serverVersion":"1.0.5","resVersion":12,"isAuditing":0,"isPre":0,)"
    R"("manifest":"e2e-manifest","asmCore":"","asmMain":"","asmMetas":"","url":"https://game.test",)"
    R"("wss":"wss://game.test/ws"})";

// Runs inside the constructor's initializer list, so the release is on disk before the server's
// own constructor starts.
tools::devserver::DevServerOptions ServerOptions(const std::filesystem::path& root,
                                                 std::vector<tools::devserver::FaultRule> faults) {
    WriteFile(root / "release" / "version.json", VersionAnswer);
    std::filesystem::create_directories(root / "release" / "content");
    tools::devserver::DevServerOptions options;
    options.ReleaseFolder = root / "release";
    options.TrustPemPath = root / "ca.pem";
    options.Faults = std::move(faults);
    return options;
}

nlohmann::json AppSection() {
    std::ifstream file(LAUNCHER_APP_DIR "/resources/settings.json");
    // With exceptions off, a missing or malformed file gives a discarded value, which is no
    // object, so both end in the error below.
    const auto settings = nlohmann::json::parse(file, nullptr, false);
    if (!settings.is_object() || !settings.contains("app"))
        throw std::runtime_error("the example app's settings have no 'app' section");
    return settings.at("app");
}

}  // namespace

// `_folder` is declared before `_server`, so its path is usable here and the folder is removed
// only after the server is gone.
DeviceWorld::DeviceWorld(std::vector<tools::devserver::FaultRule> faults)
    : _server(ServerOptions(_folder.Path(), std::move(faults))) {
    testing_support::WriteServerOverride(_folder.Path(), _server.BaseUrl());
}

std::string DeviceWorld::AppIdentifier() const { return AppSection().at("identifier").get<std::string>(); }

std::string DeviceWorld::AppVersion() const { return AppSection().at("version").get<std::string>(); }

// At 50 ms a frame, 3000 frames bound a run to 150 s of virtual time, and the retry delay of 0.2 s
// is 4 frames.
std::vector<std::string> DeviceWorld::LaunchArguments(bool withJava) const {
    std::vector<std::string> arguments{"--app",
                                       LAUNCHER_APP_DIR,
                                       "--sandbox",
                                       Sandbox().string(),
                                       "--settings-override",
                                       (_folder.Path() / "override.json").string(),
                                       "--editor",
                                       "--headless",
                                       "--exit-on-launch",
                                       "--virtual-step-ms",
                                       "50",
                                       "--press-retry-after",
                                       "0.2",
                                       "--frames",
                                       "3000"};
    // The journal's path reaches the Java side as a system property and must stay the one
    // Journal() returns, where tests read it.
    if (withJava) {
        arguments.insert(arguments.end(), {"--java-class-path", LAUNCHER_JAVA_JAR, "--java-option",
                                           "-Dstandin.journal=" + Journal().string()});
    }
    return arguments;
}

PlayerRun DeviceWorld::Launch(const std::string& runName, bool withJava,
                              const std::vector<std::string>& extra,
                              const std::vector<std::string>& environment) {
    std::vector<std::string> arguments = LaunchArguments(withJava);
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // The 120 s are a limit on the run apart from the frame bound. Launches of one world need
    // different run names to keep separate output files.
    return RunPlayer(arguments, _folder.Path() / (runName + ".out"), std::chrono::seconds(120), environment);
}

}  // namespace e2e_support
