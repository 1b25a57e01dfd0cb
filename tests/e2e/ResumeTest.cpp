// A package download that a launch of the real player could not finish is continued by the next
// launch, which asks the dev server only for the bytes the first one did not keep.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "launcher/PackageDownload.h"
#include "tests/e2e/PlayerProcess.h"
#include "tests/engine/ServerOverride.h"
#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/DevServer.h"

namespace {

using e2e_support::PlayerRun;
using game::launcher::PackageDownload;
using tools::devserver::FaultKind;
using tools::devserver::FaultRule;

const std::filesystem::path ReleaseFolder = LAUNCHER_RELEASE_DIR;

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // Reads byte by byte through the stream's buffer, so whitespace and line-end bytes are kept; a
    // file that cannot be opened gives an empty vector rather than an error.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string Transcript(const PlayerRun& run) {
    std::string text;
    for (const std::string& line : run.Output) text += line + "\n";
    return text;
}

class Resume : public testing::Test {
protected:
    // The digest comes from the same version.json the server answers with, so CorePath, Partial
    // and the player all name one package; a missing file or member throws here and fails the test
    // before a launch.
    Resume()
        : _digest(nlohmann::json::parse(std::ifstream(ReleaseFolder / "version.json")).at("asmCore")),
          _server(ServerOptions()) {
        testing_support::WriteServerOverride(_folder.Path(), _server.BaseUrl(), _server.TrustPem());
    }

    static tools::devserver::DevServerOptions ServerOptions() {
        tools::devserver::DevServerOptions options;
        options.VersionAnswerPath = ReleaseFolder / "version.json";
        options.ContentFolder = ReleaseFolder / "content";
        return options;
    }

    std::string CorePath() const { return "/assemblies/asm_Game.Core_" + _digest + ".bytes"; }
    std::filesystem::path Sandbox() const { return _folder.Path() / "sandbox"; }
    std::filesystem::path Partial() const {
        return Sandbox() / ("Game.Core_" + _digest + std::string(PackageDownload::PartialSuffix));
    }

    // Both launches of the test get the same sandbox, which is how the partial file of one reaches
    // the other.
    PlayerRun Launch(const std::string& runName, const std::string& frames) {
        return e2e_support::RunDeviceLaunch(LAUNCHER_APP_DIR, _folder.Path(), Sandbox(), runName, frames);
    }

    testing_support::TemporaryFolder _folder;
    std::string _digest;
    tools::devserver::DevServer _server;
};

TEST_F(Resume, TheNextLaunchAsksOnlyForWhatTheLastOneDidNotKeep) {
    // The leading slash goes because joining with an absolute path drops the left side: "content"
    // / "/assemblies/x" would be just "/assemblies/x".
    const auto whole = ReadBytes(ReleaseFolder / "content" / CorePath().substr(1));
    // Every answer cut in half: the first launch climbs to the retry panel, which nobody presses,
    // and ends with its frames.
    _server.SetFaults({FaultRule{FaultKind::Cut, 0, -1, CorePath()}});
    const auto cut = Launch("cut", "400");
    EXPECT_FALSE(cut.HasLineStartingWith("info [Game.Main] StartGame")) << Transcript(cut);
    ASSERT_TRUE(std::filesystem::exists(Partial())) << Transcript(cut);
    const auto kept = std::filesystem::file_size(Partial());
    EXPECT_GT(kept, whole.size() / 2) << "the attempts after the first continued it";
    // Something must be left to fetch: with everything kept, the next launch would have nothing to
    // continue, and a larger value would wrap the unsigned difference checked below.
    ASSERT_LT(kept, whole.size());

    _server.SetFaults({});
    // The server lives through both launches and its count includes what the cut answers sent, so
    // only the growth from here belongs to the next launch. With 1000 bytes whole and 700 kept, it
    // must be exactly 300.
    const auto sentBefore = _server.BytesSent(CorePath());
    const auto next = Launch("next", "3000");

    ASSERT_EQ(next.ExitStatus, 0) << Transcript(next);
    EXPECT_TRUE(next.HasLineStartingWith("info [Game.Main] StartGame")) << Transcript(next);
    EXPECT_EQ(_server.BytesSent(CorePath()) - sentBefore, whole.size() - kept);
    EXPECT_EQ(ReadBytes(Sandbox() / ("Game.Core_" + _digest + ".bytes")), whole);
    EXPECT_FALSE(std::filesystem::exists(Partial()));
}

}  // namespace
