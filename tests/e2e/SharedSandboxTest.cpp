// Two players started together on one sandbox folder, as two processes of the app on one phone
// (a relaunch while the old process still ends, a second user profile's launcher): both launch,
// and what they leave in the sandbox is a cache the next launch can trust.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "packages/Md5Digest.h"
#include "tests/e2e/PlayerProcess.h"
#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/DevServer.h"

namespace {

using e2e_support::PlayerRun;

const std::filesystem::path ReleaseFolder = LAUNCHER_RELEASE_DIR;

// Reads the file in binary from start to end. A file that cannot be opened gives an empty vector,
// not an exception, so it shows up below as a digest that does not match.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Every file under the folder, with its path relative to it.
std::vector<std::string> FilesUnder(const std::filesystem::path& folder) {
    // The iterator throws when the folder does not exist, so the players must have created it
    // first. Folders are entered but not listed themselves.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            names.push_back(std::filesystem::relative(entry.path(), folder).string());
    return names;
}

std::string Transcript(const PlayerRun& run) {
    std::string text;
    for (const std::string& line : run.Output) text += line + "\n";
    return text;
}

TEST(SharedSandbox, TwoPlayersStartedTogetherBothLaunchAndLeaveATrustworthyCache) {
    testing_support::TemporaryFolder folder;
    tools::devserver::DevServerOptions serverOptions;
    serverOptions.VersionAnswerPath = ReleaseFolder / "version.json";
    serverOptions.ContentFolder = ReleaseFolder / "content";
    tools::devserver::DevServer server(serverOptions);
    // The temporary stream closes at the end of the statement, so the certificate is complete on
    // disk before a player is started with the settings that name it.
    std::ofstream(folder.Path() / "ca.pem") << server.TrustPem();
    // The three hosts are all the one dev server, and the bundle lets the players accept its
    // certificate.
    const nlohmann::json override = {{"deployment",
                                      {{"platformHost", server.BaseUrl()},
                                       {"cdnServer", server.BaseUrl()},
                                       {"logHost", server.BaseUrl()}}},
                                     {"web", {{"caBundle", (folder.Path() / "ca.pem").string()}}}};
    std::ofstream(folder.Path() / "override.json") << override.dump();

    // Each round has a sandbox folder of its own, so both players start with nothing cached and
    // race for the same files again; in a reused folder only round 0 would be a cold start.
    constexpr int Rounds = 4;
    for (int round = 0; round < Rounds; ++round) {
        const auto sandbox = folder.Path() / ("sandbox" + std::to_string(round));
        std::vector<pid_t> players;
        std::vector<std::filesystem::path> outputs;
        for (int player = 0; player < 2; ++player) {
            // The sandbox is shared but the output is not: the second player of round 2 writes to
            // "round2_1".
            outputs.push_back(folder.Path() /
                              ("round" + std::to_string(round) + "_" + std::to_string(player)));
            // Both are started before either is waited for. Waiting inside this loop would run
            // them one after the other and remove the overlap under test.
            players.push_back(e2e_support::StartPlayer(
                {"--app", LAUNCHER_APP_DIR, "--platform", "android", "--headless", "--exit-on-launch",
                 "--settings-override", (folder.Path() / "override.json").string(), "--sandbox",
                 sandbox.string(), "--virtual-step-ms", "50", "--frames", "3000"},
                outputs.back()));
        }
        for (int player = 0; player < 2; ++player) {
            const auto run = e2e_support::WaitForPlayer(players[player], outputs[player]);
            ASSERT_EQ(run.ExitStatus, 0) << "round " << round << ", player " << player << ":\n"
                                         << Transcript(run);
        }
        // Reached only after both players have exited with 0, so a ".tmp" name here is a leftover
        // and not a write still under way.
        for (const auto& name : FilesUnder(sandbox)) {
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << "a temporary file was left: " << name;
            const auto file = std::filesystem::path(name).filename().string();
            if (!file.starts_with("Game.")) continue;
            // The 32 characters after the first underscore are the MD5 in hex: in a name starting
            // with "Game.Core_" the underscore is at 9, so characters 10 to 41 are taken. Without
            // an underscore, npos + 1 wraps to 0 and the name's own start is compared, which
            // cannot match.
            const auto digest = file.substr(file.find('_') + 1, 32);
            EXPECT_EQ(game::packages::Md5Hex(ReadBytes(sandbox / name)), digest) << name;
        }
    }
}

}  // namespace
