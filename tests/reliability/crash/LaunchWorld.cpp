/*
 * Runs the real player as a child process against a local dev server and reads the result back
 * from its output and exit status. The constructor starts the server and writes the settings
 * override that every later launch reads. Each launch turns an optional shim request into
 * environment variables, and the free functions at the end judge or print the finished run.
 */
#include "tests/reliability/crash/LaunchWorld.h"

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "packages/Md5Digest.h"
#include "platform/engine/FileSystem.h"
#include "tests/engine/ServerOverride.h"

namespace reliability {

namespace {

const std::filesystem::path ReleaseFolder = LAUNCHER_RELEASE_DIR;

// A cold launch of both packages takes a second or two; a hung one is killed well before the
// suite's own bound.
constexpr std::chrono::seconds LaunchBound{90};

tools::devserver::DevServerOptions ServeTheRelease() {
    tools::devserver::DevServerOptions options;
    options.VersionAnswerPath = ReleaseFolder / "version.json";
    options.ContentFolder = ReleaseFolder / "content";
    return options;
}

std::vector<std::string> ShimEnvironment(const std::filesystem::path& sandbox, const ShimRequest& shim) {
    // getenv returns null when the variable is unset. An inherited "detect_leaks=0" becomes
    // "detect_leaks=0:verify_asan_link_order=0", so the caller's options are kept.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // A sanitized player wants its runtime first among the libraries; the shim comes before it.
    std::vector<std::string> environment{
        "LD_PRELOAD=" LAUNCHER_FILE_EVENT_SHIM, "LAUNCHER_FILE_EVENTS_FOLDER=" + sandbox.string(),
        "ASAN_OPTIONS=" + std::string(asan != nullptr ? std::string(asan) + ":" : "") +
            "verify_asan_link_order=0"};
    if (shim.Record) environment.push_back("LAUNCHER_FILE_EVENTS_RECORD=" + shim.Record->string());
    // Tests the optional, not the number, so a KillAt of 0 is still passed on.
    if (shim.KillAt) environment.push_back("LAUNCHER_FILE_EVENTS_KILL_AT=" + std::to_string(*shim.KillAt));
    if (shim.HalfWrite) environment.push_back("LAUNCHER_FILE_EVENTS_HALF=1");
    return environment;
}

}  // namespace

// _folder is declared before _server, so it is built first and outlives the server; the override
// needs both.
LaunchWorld::LaunchWorld() : _server(ServeTheRelease()) {
    testing_support::WriteServerOverride(Folder(), _server.BaseUrl(), _server.TrustPem());
}

e2e_support::PlayerRun LaunchWorld::Launch(const std::filesystem::path& sandbox, const std::string& name,
                                           const std::optional<ShimRequest>& shim) {
    // 3000 frames at 50 ms come to 150 s of virtual time, whereas LaunchBound counts real seconds.
    return e2e_support::RunPlayer(
        {"--app", LAUNCHER_APP_DIR, "--platform", "android", "--headless", "--exit-on-launch",
         "--settings-override", (Folder() / "override.json").string(), "--sandbox", sandbox.string(),
         "--virtual-step-ms", "50", "--frames", "3000"},
        Folder() / (name + ".out"), LaunchBound,
        shim ? ShimEnvironment(sandbox, *shim) : std::vector<std::string>{});
}

bool GameStarted(const e2e_support::PlayerRun& run) {
    // Both are needed: a player can log the line and then crash, or exit with 0 without reaching
    // it.
    return run.ExitStatus == 0 && run.HasLineStartingWith("info [Game.Main] StartGame");
}

std::string Transcript(const e2e_support::PlayerRun& run) {
    std::string text;
    for (const std::string& line : run.Output) text += line + "\n";
    return text;
}

}  // namespace reliability
