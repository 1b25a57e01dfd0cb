// Real players on one sandbox folder, as processes of the app on one phone: two started together
// (a relaunch while the old process still ends, a second user profile's launcher), one after the
// other (the second runs on the cache the first filled, without a package request), and one
// started while the other is still fetching its packages. Every player starts the game, and what
// they leave in the sandbox is a cache the next launch can trust.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/PlayerProcess.h"
#include "tests/engine/ServerOverride.h"
#include "tests/engine/TestEngine.h"
#include "tests/reliability/Reliability.h"
#include "tests/reliability/sandbox/SandboxAudit.h"
#include "tools/launcher-devserver/DevServer.h"

namespace {

using e2e_support::PlayerRun;
using tools::devserver::FaultKind;
using namespace testing_support;

constexpr std::string_view Suite = "concurrency";
const std::filesystem::path ReleaseFolder = LAUNCHER_RELEASE_DIR;
constexpr std::string_view PackagePaths = "/assemblies/";

std::size_t Rounds() { return FullSweep() ? 16 : 4; }

// The request path of a module's package in the packed release.
std::string RequestPath(const std::string& module, const char* member) {
    const auto answer = nlohmann::json::parse(std::ifstream(ReleaseFolder / "version.json"));
    return "/assemblies/asm_" + module + "_" + answer.at(member).get<std::string>() + ".bytes";
}

// One phone: the release's servers on loopback, and players started on the example app as an
// Android device, headless, ending once the launch has ended.
class Phone {
public:
    Phone() : _server(ServerOptions()) {
        testing_support::WriteServerOverride(_folder.Path(), _server.BaseUrl(), _server.TrustPem());
    }

    tools::devserver::DevServer& Server() noexcept { return _server; }
    std::filesystem::path Sandbox(std::size_t round) const {
        return _folder.Path() / ("sandbox" + std::to_string(round));
    }

    // Starts a player on `sandbox`; `runName` names its output file.
    pid_t Start(const std::filesystem::path& sandbox, const std::string& runName) const {
        return e2e_support::StartPlayer(
            {"--app", LAUNCHER_APP_DIR, "--platform", "android", "--headless", "--exit-on-launch",
             "--settings-override", (_folder.Path() / "override.json").string(), "--sandbox",
             sandbox.string(), "--virtual-step-ms", "50", "--frames", "3000"},
            Output(runName));
    }
    PlayerRun Wait(pid_t player, const std::string& runName) const {
        return e2e_support::WaitForPlayer(player, Output(runName));
    }

private:
    static tools::devserver::DevServerOptions ServerOptions() {
        tools::devserver::DevServerOptions options;
        options.VersionAnswerPath = ReleaseFolder / "version.json";
        options.ContentFolder = ReleaseFolder / "content";
        return options;
    }
    std::filesystem::path Output(const std::string& runName) const { return _folder.Path() / runName; }

    TemporaryFolder _folder;
    tools::devserver::DevServer _server;
};

std::string Transcript(const PlayerRun& run) {
    std::string text;
    for (const std::string& line : run.Output) text += "\n    " + line;
    return text;
}

void CheckStarted(std::vector<std::string>& problems, const std::string& who, const PlayerRun& run) {
    if (run.ExitStatus != 0)
        problems.push_back(who + " did not start the game (exit " + std::to_string(run.ExitStatus) +
                           "):" + Transcript(run));
}

void CheckCache(std::vector<std::string>& problems, const std::filesystem::path& sandbox) {
    for (const auto& problem : UntrustworthyFiles(sandbox)) problems.push_back(problem);
    for (const auto& path : TemporaryFiles(sandbox)) problems.push_back("a temporary file was left: " + path);
}

// Runs `round` for each round, reports the figures and fails the test once per round that went
// wrong, naming it.
template <typename RoundFunction>
void RunRounds(std::string_view holds, RoundFunction round) {
    std::size_t failures = 0;
    for (std::size_t r = 0; r < Rounds(); ++r) {
        std::vector<std::string> problems;
        round(r, problems);
        if (problems.empty()) continue;
        ++failures;
        std::string text;
        for (const auto& problem : problems) text += "\n  " + problem;
        ADD_FAILURE() << "round " << r << ":" << text;
    }
    Report(Suite, Rounds(), failures, holds);
}

TEST(SharedSandbox, TwoPlayersStartedTogetherBothLaunchAndLeaveATrustworthyCache) {
    Phone phone;
    RunRounds("two players started together both start; no torn file trusted",
              [&](std::size_t round, auto& problems) {
                  const auto sandbox = phone.Sandbox(round);
                  std::vector<std::string> names;
                  std::vector<pid_t> players;
                  for (int player = 0; player < 2; ++player) {
                      names.push_back("together" + std::to_string(round) + "_" + std::to_string(player));
                      players.push_back(phone.Start(sandbox, names.back()));
                  }
                  for (int player = 0; player < 2; ++player)
                      CheckStarted(problems, "player " + std::to_string(player),
                                   phone.Wait(players[player], names[player]));
                  CheckCache(problems, sandbox);
              });
}

TEST(SharedSandbox, APlayerOnACacheAnotherFilledMakesNoPackageRequest) {
    Phone phone;
    RunRounds(
        "the second player starts from the first one's cache, no package request",
        [&](std::size_t round, auto& problems) {
            const auto sandbox = phone.Sandbox(round);
            const auto first = "first" + std::to_string(round);
            CheckStarted(problems, "the first player", phone.Wait(phone.Start(sandbox, first), first));
            const std::size_t requests = phone.Server().RequestCount(PackagePaths);
            const auto second = "second" + std::to_string(round);
            CheckStarted(problems, "the second player", phone.Wait(phone.Start(sandbox, second), second));
            const std::size_t more = phone.Server().RequestCount(PackagePaths) - requests;
            if (more != 0)
                problems.push_back("the second player made " + std::to_string(more) + " package requests");
            CheckCache(problems, sandbox);
        });
}

// A moment of the first player's launch, held by answering one of its package requests slowly.
struct Moment {
    const char* Name;
    std::string HeldPath;
};

void PrintTo(const Moment& moment, std::ostream* out) { *out << moment.Name; }

class MidLaunch : public testing::TestWithParam<Moment> {};

// Waits, bounded, until the server has had a request for `path` since it had `before` of them.
bool AwaitRequest(tools::devserver::DevServer& server, const std::string& path, std::size_t before) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (server.RequestCount(path) == before) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_P(MidLaunch, APlayerStartedWhileAnotherIsFetchingStartsToo) {
    Phone phone;
    const auto& held = GetParam().HeldPath;
    RunRounds(
        "a player started while another is mid-launch starts, and so does the other; no torn "
        "file trusted",
        [&](std::size_t round, auto& problems) {
            const auto sandbox = phone.Sandbox(round);
            phone.Server().SetFaults({{FaultKind::Delay, 500, 1, held}});
            const std::size_t before = phone.Server().RequestCount(held);
            const auto first = "early" + std::to_string(round);
            const pid_t early = phone.Start(sandbox, first);
            const bool midLaunch = AwaitRequest(phone.Server(), held, before);
            if (!midLaunch) problems.push_back("the first player never asked for " + held);
            const auto second = "late" + std::to_string(round);
            if (midLaunch)
                CheckStarted(problems, "the late player", phone.Wait(phone.Start(sandbox, second), second));
            CheckStarted(problems, "the early player", phone.Wait(early, first));
            CheckCache(problems, sandbox);
        });
}

INSTANTIATE_TEST_SUITE_P(
    SharedSandbox, MidLaunch,
    testing::Values(Moment{"WhileItsFirstPackageIsOnItsWay", RequestPath("Game.Core", "asmCore")},
                    Moment{"WhileItsSecondPackageIsOnItsWay", RequestPath("Game.Main", "asmMain")}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
