// The player's early start with real player processes on the device path, against a dev server
// whose release the test rewrites between launches: the version request goes out while the app is
// still being made and the cached packages are unpacked meanwhile, yet an answer naming another
// build runs that build (the cached one aborts in its entry, so loading it would show), a cache
// file changed on disk is never loaded, and a version request that fails, hangs or is refused
// climbs the same ladder, one request per attempt.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "launcher/LastGoodBuild.h"
#include "tests/e2e/ExampleBuilds.h"
#include "tests/e2e/PlayerProcess.h"
#include "tests/e2e/WrittenRelease.h"
#include "tests/engine/ServerOverride.h"
#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/DevServer.h"

namespace {

using e2e_support::PlayerRun;
using game::launcher::BuildIdentity;
using tools::devserver::FaultKind;
using tools::devserver::FaultRule;
using tools::devserver::VersionPath;
namespace fs = std::filesystem;

using Build = e2e_support::ExampleBuild;

std::vector<char> FileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The lines that start with `prefix`, in their order.
std::vector<std::string> LinesStartingWith(const PlayerRun& run, const std::string& prefix) {
    std::vector<std::string> lines;
    std::copy_if(run.Output.begin(), run.Output.end(), std::back_inserter(lines),
                 [&](const std::string& line) { return line.starts_with(prefix); });
    return lines;
}

class EarlyStart : public testing::Test {
protected:
    EarlyStart() : _server(e2e_support::WrittenReleaseServer(_folder.Path())) {
        // A short stall rule, so that a hung version request ends its attempt within the test.
        testing_support::WriteServerOverride(_folder.Path(), _server.BaseUrl(), {},
                                             {{"web", {{"stallSeconds", 1}}}});
    }

    fs::path Sandbox() const { return _folder.Path() / "sandbox"; }
    fs::path Served(const std::string& module, const std::string& digest) const {
        return _folder.Path() / "release" / "content" / "assemblies" /
               ("asm_" + module + "_" + digest + ".bytes");
    }
    fs::path Cached(const std::string& module, const std::string& digest) const {
        return Sandbox() / (module + "_" + digest + ".bytes");
    }
    std::string Url(const std::string& module, const std::string& digest) const {
        return _server.BaseUrl() + "/assemblies/asm_" + module + "_" + digest + ".bytes";
    }

    BuildIdentity Answer(Build build) {
        return e2e_support::PackExampleBuild(_folder.Path() / "release", build);
    }

    PlayerRun Launch(const std::string& runName) {
        return e2e_support::RunPlayer(
            {"--app", LAUNCHER_APP_DIR, "--platform", "android", "--headless", "--settings-override",
             (_folder.Path() / "override.json").string(), "--sandbox", Sandbox().string(),
             "--virtual-step-ms", "50", "--exit-on-launch", "--frames", "3000", "--press-retry-after", "0.2"},
            _folder.Path() / (runName + ".out"));
    }

    testing_support::TemporaryFolder _folder;
    tools::devserver::DevServer _server;
};

TEST_F(EarlyStart, AnAnswerNamingAnotherBuildDropsTheCachedDecodeAndRunsTheNamedBuild) {
    const BuildIdentity aborting = Answer(Build::Aborting);
    const BuildIdentity good = Answer(Build::Good);
    ASSERT_NE(aborting.AsmMain, good.AsmMain);
    // The device holds the aborting build from an earlier launch, intact: its decode verifies.
    fs::create_directories(Sandbox());
    for (const auto& [module, digest] :
         {std::pair{"Game.Core", aborting.AsmCore}, {"Game.Main", aborting.AsmMain}})
        fs::copy_file(Served(module, digest), Cached(module, digest));

    const PlayerRun run = Launch("other-build");

    ASSERT_EQ(run.ExitStatus, 0) << run.Transcript();
    EXPECT_TRUE(run.HasLine("info [LoadAssemblyAsync] url: " + Url("Game.Main", good.AsmMain)))
        << run.Transcript();
    EXPECT_FALSE(
        run.HasLine("info [LoadAssemblyAsync] path: " + Cached("Game.Main", aborting.AsmMain).string()));
    EXPECT_TRUE(run.HasLineStartingWith("info [Game.Main] StartGame: "));
    EXPECT_FALSE(fs::exists(Cached("Game.Main", aborting.AsmMain)));
    EXPECT_EQ(FileBytes(Cached("Game.Main", good.AsmMain)), FileBytes(Served("Game.Main", good.AsmMain)));

    // The next launch takes the build it cached, decoded early, without a package request.
    const std::size_t packageRequests = _server.RequestCount("/assemblies/");
    const PlayerRun warm = Launch("warm");
    ASSERT_EQ(warm.ExitStatus, 0) << warm.Transcript();
    EXPECT_EQ(LinesStartingWith(warm, "info [LoadAssemblyAsync] "),
              (std::vector<std::string>{
                  "info [LoadAssemblyAsync] path: " + Cached("Game.Core", good.AsmCore).string(),
                  "info [LoadAssemblyAsync] path: " + Cached("Game.Main", good.AsmMain).string()}));
    EXPECT_EQ(_server.RequestCount("/assemblies/"), packageRequests);
}

struct CacheChange {
    const char* Name;
    // Changes the cached Game.Main package; `other` is a whole package of another build.
    void (*Change)(std::vector<char>& bytes, const std::vector<char>& other);
};

void PrintTo(const CacheChange& change, std::ostream* out) { *out << change.Name; }

class ChangedCacheFile : public EarlyStart, public testing::WithParamInterface<CacheChange> {};

TEST_P(ChangedCacheFile, IsNeverLoadedAndIsFetchedAgain) {
    const BuildIdentity aborting = Answer(Build::Aborting);
    const BuildIdentity good = Answer(Build::Good);
    const PlayerRun cold = Launch("cold");
    ASSERT_EQ(cold.ExitStatus, 0) << cold.Transcript();
    const fs::path cached = Cached("Game.Main", good.AsmMain);
    auto bytes = FileBytes(cached);
    ASSERT_FALSE(bytes.empty());
    GetParam().Change(bytes, FileBytes(Served("Game.Main", aborting.AsmMain)));
    WriteBytes(cached, bytes);

    const PlayerRun run = Launch("changed");

    ASSERT_EQ(run.ExitStatus, 0) << run.Transcript();
    EXPECT_EQ(LinesStartingWith(run, "warning [LoadAssemblyAsync] "),
              std::vector<std::string>{"warning [LoadAssemblyAsync] cache file does not match its digest, "
                                       "fetching again: " +
                                       cached.string()})
        << run.Transcript();
    EXPECT_TRUE(run.HasLine("info [LoadAssemblyAsync] url: " + Url("Game.Main", good.AsmMain)));
    EXPECT_TRUE(run.HasLineStartingWith("info [Game.Main] StartGame: "));
    EXPECT_EQ(FileBytes(cached), FileBytes(Served("Game.Main", good.AsmMain)));
}

INSTANTIATE_TEST_SUITE_P(
    EarlyStart, ChangedCacheFile,
    testing::Values(CacheChange{"OneByteFlippedInTheMiddle",
                                [](std::vector<char>& bytes, const std::vector<char>&) {
                                    bytes[bytes.size() / 2] ^= 0x20;
                                }},
                    CacheChange{"CutShort", [](std::vector<char>& bytes,
                                               const std::vector<char>&) { bytes.resize(bytes.size() / 3); }},
                    // A whole, valid package of a build whose entry aborts: loading it would end the run.
                    CacheChange{
                        "AnotherBuildsPackage",
                        [](std::vector<char>& bytes, const std::vector<char>& other) { bytes = other; }}),
    [](const testing::TestParamInfo<CacheChange>& info) { return std::string(info.param.Name); });

struct VersionFault {
    const char* Name;
    FaultRule Rule;
    // The warning's text after "warning [getVersion][0] Exception: ".
    const char* Failure;
};

void PrintTo(const VersionFault& fault, std::ostream* out) { *out << fault.Name; }

class FailingVersionRequest : public EarlyStart, public testing::WithParamInterface<VersionFault> {};

// The early request is the first attempt: its failure is that attempt's, logged and retried as
// any, and the launch then runs the game.
TEST_P(FailingVersionRequest, ClimbsTheSameLadderWithOneRequestPerAttempt) {
    Answer(Build::Good);
    FaultRule rule = GetParam().Rule;
    rule.Path = std::string(VersionPath);
    _server.SetFaults({rule});

    const PlayerRun run = Launch("failing");

    ASSERT_EQ(run.ExitStatus, 0) << run.Transcript();
    const auto warnings = LinesStartingWith(run, "warning [getVersion]");
    ASSERT_EQ(warnings.size(), 2u) << run.Transcript();
    EXPECT_TRUE(
        warnings[0].starts_with("warning [getVersion][0] Exception: " + std::string(GetParam().Failure)))
        << warnings[0];
    EXPECT_TRUE(warnings[1].starts_with("warning [getVersion][1] Exception: ")) << warnings[1];
    EXPECT_EQ(LinesStartingWith(run, "info [getVersion] request: ").size(), 1u);
    EXPECT_EQ(LinesStartingWith(run, "info [getVersion] response: ").size(), 1u);
    EXPECT_EQ(_server.RequestCount(VersionPath), 3u);
    EXPECT_TRUE(run.HasLineStartingWith("info [Game.Main] StartGame: "));
}

INSTANTIATE_TEST_SUITE_P(
    EarlyStart, FailingVersionRequest,
    testing::Values(VersionFault{"Status500", FaultRule{FaultKind::Status, 500, 2, {}}, "HTTP/"},
                    VersionFault{"Refused", FaultRule{FaultKind::Refuse, 0, 2, {}}, ""},
                    // Held without an answer: the stall rule ends the attempt while the app is made.
                    VersionFault{"Stalled", FaultRule{FaultKind::Stall, 0, 2, {}}, ""}),
    [](const testing::TestParamInfo<VersionFault>& info) { return std::string(info.param.Name); });

}  // namespace
