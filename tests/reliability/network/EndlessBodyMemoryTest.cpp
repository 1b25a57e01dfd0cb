// A body that never ends, under a real player process: its peak resident memory (VmHWM) grows by
// at most the body cap of the request's kind plus 16 MiB, on the version check (the api cap) and on
// a code package (a small content cap given through the settings override), while the ladder
// climbs through several attempts.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "launcher/PackageDownload.h"
#include "tests/e2e/PlayerProcess.h"
#include "tests/engine/ServerOverride.h"
#include "tests/engine/TestEngine.h"
#include "tests/launcher/CodePackages.h"
#include "tests/reliability/Reliability.h"
#include "tools/launcher-devserver/DevServer.h"

namespace {

using namespace std::chrono_literals;
using tools::devserver::FaultKind;

constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr std::size_t Headroom = 16 * MiB;
// Attempts each case waits for: the automatic ones, and some after the player's own presses.
constexpr std::size_t Attempts = 6;

struct EndlessCase {
    std::size_t Index;
    const char* Name;
    std::string Path;  // the faulted path, or prefix
    const char* Kind;  // its member in the web settings' "bodyCaps"
    std::size_t Cap;
};

// The package first: the quick form visits it alone.
std::vector<EndlessCase> Cases() {
    return {{0, "Packages", "/assemblies/", "content", 30 * MiB},
            {1, "VersionCheck", std::string(tools::devserver::VersionPath), "api", 4 * MiB}};
}

void PrintTo(const EndlessCase& endlessCase, std::ostream* out) { *out << endlessCase.Name; }

// The peak resident set of a running process in bytes, from /proc/<pid>/status; none when it has
// ended.
std::optional<std::size_t> PeakResident(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
    return std::nullopt;
}

// What one player run under a fault left: its peak memory over the attempts it made, how it
// ended, and the package cache files in its sandbox.
struct PlayerPeak {
    std::size_t Peak = 0;
    std::size_t Requests = 0;
    int ExitStatus = -1;
    std::vector<std::string> CacheFiles;
};

// Starts a player whose `endlessCase.Path` requests all meet `fault`, samples its peak memory
// until Attempts + 1 of them reached the server (or two minutes passed), then kills it.
PlayerPeak RunPlayerUnder(const EndlessCase& endlessCase, FaultKind fault) {
    testing_support::TemporaryFolder folder;
    const auto release = folder.Path() / "release";
    testing_support::PublishExampleRelease(release);
    tools::devserver::DevServerOptions serverOptions;
    serverOptions.ReleaseFolder = release;
    serverOptions.TrustPemPath = folder.Path() / "ca.pem";
    serverOptions.Faults = {{fault, 0, -1, endlessCase.Path}};
    tools::devserver::DevServer server(serverOptions);
    testing_support::WriteServerOverride(folder.Path(), server.BaseUrl(), {},
                                         {{"web", {{"bodyCaps", {{endlessCase.Kind, endlessCase.Cap}}}}}});

    const auto sandbox = folder.Path() / "sandbox";
    const auto output = folder.Path() / "player.out";
    const pid_t player = e2e_support::StartPlayer(
        {"--app", LAUNCHER_APP_DIR, "--platform", "android", "--headless", "--settings-override",
         (folder.Path() / "override.json").string(), "--sandbox", sandbox.string(), "--virtual-step-ms", "50",
         "--press-retry-after", "0.2"},
        output);
    PlayerPeak result;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (server.RequestCount(endlessCase.Path) < Attempts + 1 &&
           std::chrono::steady_clock::now() < deadline) {
        const auto sampled = PeakResident(player);
        if (!sampled) break;
        result.Peak = std::max(result.Peak, *sampled);
        std::this_thread::sleep_for(20ms);
    }
    result.Requests = server.RequestCount(endlessCase.Path);
    if (const auto last = PeakResident(player)) result.Peak = std::max(result.Peak, *last);
    kill(player, SIGKILL);
    result.ExitStatus = e2e_support::WaitForPlayer(player, output, 30s).ExitStatus;
    // What a download kept for its next attempt is no cache file: only its verified whole is.
    for (const auto& name : testing_support::FileNames(sandbox))
        if (name.starts_with("Game.") && !game::launcher::PackageDownload::IsKeptDownload(name))
            result.CacheFiles.push_back(name);
    return result;
}

class EndlessBody : public testing::TestWithParam<EndlessCase> {};

// The player's own footprint (its libraries, the launch screen, the font) is far above 16 MiB, so
// the peak is compared with a run of the same launch whose requests are refused, which climbs the
// same ladder without a body: the endless body may add at most its cap plus 16 MiB.
TEST_P(EndlessBody, AddsAtMostTheCapPlus16MiBToThePlayersPeakMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory and quarantine are no measure of the player's own";
#endif
    const auto& endlessCase = GetParam();
    const auto sampled = testing_support::SweepIndices(Cases().size(), 1);
    if (std::find(sampled.begin(), sampled.end(), endlessCase.Index) == sampled.end())
        GTEST_SKIP() << "visited in the full form only (LAUNCHER_RELIABILITY=full)";
    const auto without = RunPlayerUnder(endlessCase, FaultKind::Refuse);
    const auto with = RunPlayerUnder(endlessCase, FaultKind::Endless);

    std::vector<std::string> failures;
    for (const auto* run : {&without, &with}) {
        if (run->Requests < Attempts + 1)
            failures.push_back(
                fmt::format("{0} requests reached the server before the bound", run->Requests));
        if (run->ExitStatus != 128 + SIGKILL)
            failures.push_back(fmt::format("the player ended by itself with status {0}", run->ExitStatus));
        for (const auto& name : run->CacheFiles)
            failures.push_back("a package cache file after failed downloads: " + name);
    }
    const std::size_t bound = without.Peak + endlessCase.Cap + Headroom;
    if (with.Peak > bound)
        failures.push_back(fmt::format("peak memory {0} bytes, over the refused run's {1} + the cap + 16 MiB",
                                       with.Peak, without.Peak));
    testing_support::Report(
        std::string("network faults: endless body in a player, ") + endlessCase.Name, with.Requests,
        failures.size(),
        fmt::format("peak memory within cap + 16 MiB over the same launch without a body ({0} MiB, {1} MiB "
                    "without, cap {2} MiB); nothing cached",
                    with.Peak / MiB, without.Peak / MiB, endlessCase.Cap / MiB));
    for (const auto& failure : failures) ADD_FAILURE() << endlessCase.Name << ": " << failure;
}

INSTANTIATE_TEST_SUITE_P(Requests, EndlessBody, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
