// The packed example release launched over a slow, lossy link: the player on the device side of
// a link with 150 ms of delay each way and 1% loss, the dev server on the other side. Where the
// machine cannot make that link (no root, no namespaces, no wire filter), the dev server's delay
// and drip faults stand in for it on loopback, and the output says so.
//
// The short form (one cold launch) runs with the suite; LAUNCHER_SLOWLINK=full launches cold
// several times and prints each time.
#include <gtest/gtest.h>

#include <algorithm>
#include <concepts>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "tests/e2e/PlayerProcess.h"
#include "tests/e2e/SlowLink.h"
#include "tests/engine/ServerOverride.h"
#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/DevServer.h"

namespace {

using e2e_support::PlayerRun;
using e2e_support::SlowLink;
using tools::devserver::DevServer;
using tools::devserver::DevServerOptions;
using tools::devserver::FaultKind;
using tools::devserver::FaultRule;

const std::filesystem::path ReleaseFolder = LAUNCHER_RELEASE_DIR;

bool FullForm() {
    const char* form = std::getenv("LAUNCHER_SLOWLINK");
    return form != nullptr && std::string(form) == "full";
}

std::string Transcript(const PlayerRun& run) {
    std::string text;
    for (const std::string& line : run.Output) text += line + "\n";
    return text;
}

std::string PackagePath(const char* module, const char* member) {
    const auto answer = nlohmann::json::parse(std::ifstream(ReleaseFolder / "version.json"));
    return "/assemblies/asm_" + std::string(module) + "_" + answer.at(member).get<std::string>() + ".bytes";
}

// The server's own count of body bytes sent for a path, where the dev server keeps one.
template <typename Server>
concept CountsBytesSent = requires(const Server& server, const std::string& path) {
    { server.BytesSent(path) } -> std::same_as<std::uint64_t>;
};

template <typename Server>
std::optional<std::uint64_t> BytesSent(const Server& server, const std::string& path) {
    if constexpr (CountsBytesSent<Server>) {
        return server.BytesSent(path);
    } else {
        return std::nullopt;
    }
}

// Stand-ins on loopback: every answer waits about a round trip, and the version answer drips.
std::vector<FaultRule> LoopbackStandIns() {
    return {FaultRule{FaultKind::Drip, 2, -1, std::string(tools::devserver::VersionPath)},
            FaultRule{FaultKind::Delay, 300, -1, ""}};
}

class SlowLinkLaunch : public testing::Test {
protected:
    void StartServer(std::vector<FaultRule> faults) {
        auto made = SlowLink::Make(_folder.Path(), e2e_support::LinkShape{});
        DevServerOptions options;
        options.ReleaseFolder = ReleaseFolder;
        options.TrustPemPath = _folder.Path() / "ca.pem";
        options.Faults = std::move(faults);
        if (auto* link = std::get_if<std::unique_ptr<SlowLink>>(&made)) {
            _link = std::move(*link);
            options.Address = SlowLink::ServerAddress;
            SlowLink::ServerSide serverSide(*_link);
            _server = std::make_unique<DevServer>(options);
            std::cout << "slow link: 150 ms each way, 1% loss, between network namespaces\n";
        } else {
            std::cout << "slow link: cannot make network namespaces here (" << std::get<std::string>(made)
                      << "); the dev server's delay and drip faults stand in for the link on loopback\n";
            for (auto& rule : LoopbackStandIns()) options.Faults.push_back(rule);
            _server = std::make_unique<DevServer>(options);
        }
        testing_support::WriteServerOverride(_folder.Path(), _server->BaseUrl());
    }

    // A cold launch on the device path: a fresh sandbox, the real clock, as a phone runs it.
    PlayerRun ColdLaunch(const std::string& runName) {
        auto command = e2e_support::DeviceLaunchCommand(LAUNCHER_PLAYER, LAUNCHER_APP_DIR,
                                                        _folder.Path() / "override.json",
                                                        _folder.Path() / ("sandbox-" + runName));
        if (_link) command = _link->DeviceCommand(command);
        return e2e_support::RunTimed(command, _folder.Path() / (runName + ".out"), std::chrono::seconds(180),
                                     _seconds);
    }

    double LastSeconds() const noexcept { return _seconds; }

    testing_support::TemporaryFolder _folder;
    std::unique_ptr<SlowLink> _link;
    std::unique_ptr<DevServer> _server;
    double _seconds = 0;
};

TEST_F(SlowLinkLaunch, AColdLaunchCompletesOverTheSlowLink) {
    StartServer({});
    const int launches = FullForm() ? 5 : 1;
    std::vector<double> times;
    for (int launch = 1; launch <= launches; ++launch) {
        const auto run = ColdLaunch("cold" + std::to_string(launch));

        ASSERT_EQ(run.ExitStatus, 0) << Transcript(run);
        EXPECT_TRUE(run.HasLineStartingWith("info [Game.Main] StartGame")) << Transcript(run);
        for (const auto& [module, member] :
             {std::pair{"Game.Core", "asmCore"}, std::pair{"Game.Main", "asmMain"}})
            EXPECT_TRUE(run.HasLine("info [LoadAssemblyAsync] url: " + _server->BaseUrl() +
                                    PackagePath(module, member)))
                << Transcript(run);
        // The output is a file, not a terminal: no progress line among the log lines.
        EXPECT_EQ(Transcript(run).find("downloading Game."), std::string::npos) << Transcript(run);
        times.push_back(LastSeconds());
        std::cout << "slow link: cold launch " << launch << " took " << LastSeconds() << " s\n";
    }
    std::sort(times.begin(), times.end());
    std::cout << "slow link: cold launch, median of " << launches << ": " << times[times.size() / 2]
              << " s\n";
    RecordProperty("cold_launch_seconds", std::to_string(times[times.size() / 2]));
}

// The first download of Game.Core (its encoded sibling) is cut halfway; the launcher's next
// attempt asks plainly for the rest of the package only, so the server sends fewer bytes in all
// than the package has: half the sibling, then the package after what that half decoded to.
TEST_F(SlowLinkLaunch, ADownloadCutHalfwayResumesWithOnlyTheRemainingBytes) {
    if (!CountsBytesSent<DevServer>)
        GTEST_SKIP() << "the dev server does not count the bytes it sends yet (DevServer::BytesSent)";
    const std::string core = PackagePath("Game.Core", "asmCore");
    StartServer({FaultRule{FaultKind::Cut, 0, 1, core}});

    const auto run = ColdLaunch("cut");

    ASSERT_EQ(run.ExitStatus, 0) << Transcript(run);
    EXPECT_TRUE(run.HasLineStartingWith("info [Game.Main] StartGame")) << Transcript(run);
    EXPECT_EQ(_server->RequestCount(core), 2u) << Transcript(run);
    const auto package = std::filesystem::file_size(ReleaseFolder / "content" / core.substr(1));
    const auto sibling = std::filesystem::file_size(ReleaseFolder / "content" / (core.substr(1) + ".zst"));
    EXPECT_GT(BytesSent(*_server, core), sibling / 2);
    EXPECT_LT(BytesSent(*_server, core), package)
        << "the attempt after the cut sent more than the remaining bytes";
}

}  // namespace
