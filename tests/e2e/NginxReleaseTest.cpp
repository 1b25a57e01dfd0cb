// The packed example release served as a user would serve it: its content folder by nginx over
// HTTPS, its version answer by the dev server. The player launches the app on the device path
// from it, then launches again from the sandbox's package cache.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "launcher/PackageDownload.h"
#include "tests/devserver/BlockingFetch.h"
#include "tests/e2e/NginxServer.h"
#include "tests/e2e/PlayerProcess.h"
#include "tests/engine/ServerOverride.h"
#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/DevServer.h"

namespace {

using e2e_support::NginxAccess;
using e2e_support::NginxServer;
using e2e_support::PlayerRun;

// Served in place without a copy, so the tests here must only read it.
const std::filesystem::path ReleaseFolder = LAUNCHER_RELEASE_DIR;

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A missing member throws, which fails the test at once instead of building a path without a
// digest.
std::string Member(const nlohmann::json& answer, const char* name) {
    return answer.at(name).get<std::string>();
}

// Keeps the order of the access log, oldest first. Call Probe before it, or the latest requests
// may not be logged yet.
std::vector<NginxAccess> PackageRequests(const NginxServer& nginx) {
    std::vector<NginxAccess> packages;
    for (const NginxAccess& access : nginx.Accesses())
        if (access.Path.starts_with("/assemblies/")) packages.push_back(access);
    return packages;
}

std::string Transcript(const PlayerRun& run) {
    std::string text;
    for (const std::string& line : run.Output) text += line + "\n";
    return text;
}

// Splits the release over two servers to show that packages can come from a different host than
// the version answer. The temporary folder is declared first and so outlives both servers.
class NginxRelease : public testing::Test {
protected:
    NginxRelease()
        : _answer(nlohmann::json::parse(std::ifstream(ReleaseFolder / "version.json"))),
          _nginx(_folder.Path() / "nginx", ReleaseFolder),
          _versionService(VersionServiceOptions(_folder.Path())) {
        // Packages from nginx, everything else from the version service: both authorities trusted.
        testing_support::WriteServerOverride(_folder.Path(), _versionService.BaseUrl(),
                                             _versionService.TrustPem() + _nginx.TrustPem(),
                                             {{"deployment", {{"cdnServer", _nginx.BaseUrl()}}}});
    }

    // The version service answers the release's version.json; its own content folder is empty,
    // so every package must come from nginx.
    static tools::devserver::DevServerOptions VersionServiceOptions(const std::filesystem::path& root) {
        // The function is static because it runs in the constructor's initialiser list, before
        // _versionService exists; it relies only on the folder passed in.
        std::filesystem::create_directories(root / "no-content");
        tools::devserver::DevServerOptions options;
        options.VersionAnswerPath = ReleaseFolder / "version.json";
        options.ContentFolder = root / "no-content";
        return options;
    }

    // The bundle that lies beside the override. It holds nginx's authority too, so a test can
    // fetch from nginx with it directly.
    std::filesystem::path CaBundle() const { return _folder.Path() / "ca.pem"; }
    std::filesystem::path Sandbox() const { return _folder.Path() / "sandbox"; }

    // A cached package drops the asm_ prefix of its URL: /assemblies/asm_Game.Core_D.bytes is kept
    // as Game.Core_D.bytes in the sandbox.
    std::string CachePath(const char* module, const char* member) const {
        return (Sandbox() / (std::string(module) + "_" + Member(_answer, member) + ".bytes")).string();
    }

    std::string PackagePath(const char* module, const char* member) const {
        return "/assemblies/asm_" + std::string(module) + "_" + Member(_answer, member) + ".bytes";
    }

    // Launches of one test share the sandbox, so a later one sees what an earlier one stored;
    // runName only keeps their output files apart.
    PlayerRun Launch(const std::string& runName) {
        return e2e_support::RunPlayer(
            {"--app", LAUNCHER_APP_DIR, "--platform", "android", "--headless", "--exit-on-launch",
             "--settings-override", (_folder.Path() / "override.json").string(), "--sandbox",
             Sandbox().string(), "--virtual-step-ms", "50", "--frames", "3000"},
            _folder.Path() / (runName + ".out"));
    }

    testing_support::TemporaryFolder _folder;
    nlohmann::json _answer;
    NginxServer _nginx;
    tools::devserver::DevServer _versionService;
};

TEST_F(NginxRelease, FirstLaunchFetchesBothPackagesAndTheNextLaunchUsesTheCache) {
    const auto first = Launch("first");

    ASSERT_EQ(first.ExitStatus, 0) << Transcript(first);
    EXPECT_TRUE(first.HasLineStartingWith("info [Game.Main] StartGame")) << Transcript(first);
    for (const auto& [module, member] :
         {std::pair{"Game.Core", "asmCore"}, std::pair{"Game.Main", "asmMain"}}) {
        EXPECT_TRUE(
            first.HasLine("info [LoadAssemblyAsync] url: " + _nginx.BaseUrl() + PackagePath(module, member)))
            << Transcript(first);
        // The cache must hold the plain package, although the access log below shows that the .zst
        // file was sent: the player has decoded it before storing.
        EXPECT_EQ(ReadBytes(CachePath(module, member)),
                  ReadBytes(ReleaseFolder / "content" / PackagePath(module, member).substr(1)));
    }
    // A third file, named by the asmMetas digest; the count of two below shows that it costs no
    // package request of its own.
    EXPECT_TRUE(std::filesystem::exists(Sandbox() / ("metas_" + Member(_answer, "asmMetas") + ".bytes")));
    _nginx.Probe();
    const auto fetched = PackageRequests(_nginx);
    // Fatal, because the next checks index both entries. Their order is also tested: Game.Core is
    // fetched before Game.Main.
    ASSERT_EQ(fetched.size(), 2u);
    // Each went as its encoded sibling, which the access log names as the file served.
    EXPECT_EQ(fetched[0].Path, PackagePath("Game.Core", "asmCore") + ".zst");
    EXPECT_EQ(fetched[1].Path, PackagePath("Game.Main", "asmMain") + ".zst");
    for (const NginxAccess& access : fetched) {
        EXPECT_EQ(access.Method, "GET");
        EXPECT_EQ(access.Status, 200);
        // The logged path ends in .zst, so the size compared is the encoded file's, which shows
        // that it went out whole.
        EXPECT_EQ(access.BodyBytes,
                  std::filesystem::file_size(ReleaseFolder / "content" / access.Path.substr(1)));
    }

    const auto second = Launch("second");

    ASSERT_EQ(second.ExitStatus, 0) << Transcript(second);
    EXPECT_TRUE(second.HasLineStartingWith("info [Game.Main] StartGame")) << Transcript(second);
    // A "path:" line names the cache file used, where the first launch logged a "url:" line for
    // each package.
    EXPECT_TRUE(second.HasLine("info [LoadAssemblyAsync] path: " + CachePath("Game.Core", "asmCore")));
    EXPECT_TRUE(second.HasLine("info [LoadAssemblyAsync] path: " + CachePath("Game.Main", "asmMain")));
    EXPECT_FALSE(second.HasLineStartingWith("info [LoadAssemblyAsync] url: "));
    _nginx.Probe();
    // The log still holds the first launch's two requests, so an unchanged total means that the
    // second made none.
    EXPECT_EQ(PackageRequests(_nginx).size(), 2u) << "the second launch asked nginx for a package";
    EXPECT_EQ(_versionService.RequestCount(tools::devserver::VersionPath), 2u);
}

// Plays the part of an interrupted launch by placing half a package and its validator in the
// sandbox, then checks that the player asks nginx only for the rest.
TEST_F(NginxRelease, ALaunchContinuesWhatAnEarlierOneKeptWithTheRangeNginxAnswers) {
    const std::string path = PackagePath("Game.Core", "asmCore");
    const auto whole = ReadBytes(ReleaseFolder / "content" / path.substr(1));
    // nginx's own validator for the file, as the earlier launch kept it from its answer.
    devserver_test::FetchOptions probe;
    probe.CaFile = CaBundle();
    // One byte is enough to get the headers. No encoding is accepted here, so the ETag belongs to
    // the plain package, the file the kept half comes from.
    probe.Headers = {"Range: bytes=0-0"};
    const auto first = devserver_test::Fetch(_nginx.BaseUrl() + path, probe);
    const auto at = first.Headers.find("ETag: ");
    ASSERT_NE(at, std::string::npos) << first.Headers;
    // Cuts out the value between the six characters of "ETag: " and the end of the line, quotes
    // included. With the header at 0 and its \r\n at 12, the length is 12 - 0 - 6 = 6, which is
    // "ab-1" with its quotes.
    const std::string etag = first.Headers.substr(at + 6, first.Headers.find("\r\n", at) - at - 6);
    const std::size_t half = whole.size() / 2;
    const std::string stem = "Game.Core_" + Member(_answer, "asmCore");
    // No launch has run in this test yet, so the sandbox does not exist.
    std::filesystem::create_directories(Sandbox());
    // The stem is the cache name without .bytes, and the suffixes come from PackageDownload
    // itself, so the player looks for exactly these files. Both streams close at the end of their
    // statements, before the launch starts.
    std::ofstream(Sandbox() / (stem + std::string(game::launcher::PackageDownload::PartialSuffix)),
                  std::ios::binary)
        .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(half));
    std::ofstream(Sandbox() / (stem + std::string(game::launcher::PackageDownload::ValidatorSuffix))) << etag;

    const auto launch = Launch("continued");

    ASSERT_EQ(launch.ExitStatus, 0) << Transcript(launch);
    // The kept half and the fetched rest must join without a gap or an overlap.
    EXPECT_EQ(ReadBytes(CachePath("Game.Core", "asmCore")), whole);
    _nginx.Probe();
    const auto fetched = PackageRequests(_nginx);
    ASSERT_FALSE(fetched.empty());
    std::vector<NginxAccess> core;
    // The comparison with the plain path leaves out Game.Main and would also leave out a request
    // for Game.Core answered with its .zst sibling.
    for (const NginxAccess& access : fetched)
        if (access.Path == path) core.push_back(access);
    ASSERT_EQ(core.size(), 2u) << "the probe and the launch's one request";
    EXPECT_EQ(core[1].Status, 206);
    // Integer division makes the rest the larger part for an odd size: of 101 bytes 50 were kept,
    // so 51 must be sent.
    EXPECT_EQ(core[1].BodyBytes, whole.size() - half);
}

}  // namespace
