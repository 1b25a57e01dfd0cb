// Code packages on the wire in their encoded siblings: the real player against the dev server
// gets the sibling of each package on a cold launch and starts the game from the decoded bytes;
// a damaged or foreign sibling fails the package's digest once, as a damaged package does, and
// the next attempt asks for the package plainly; a cut encoded body is continued plainly; a server
// without siblings sends the packages as before; and a decompression bomb is refused at the
// content cap.
#include <gtest/gtest.h>
#include <zstd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "launcher/PackageDownload.h"
#include "packages/EncodedSibling.h"
#include "tests/e2e/PlayerProcess.h"
#include "tests/engine/ServerOverride.h"
#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/DevServer.h"

namespace {

using e2e_support::PlayerRun;
using Bytes = std::vector<std::uint8_t>;
using tools::devserver::FaultKind;
using tools::devserver::FaultRule;

const std::filesystem::path BuiltRelease = LAUNCHER_RELEASE_DIR;
// 4 MiB, or 4194304 bytes. The same number goes into the player's settings override as the content
// cap and sizes the oversized body of the bomb test, so the two stay in step.
constexpr std::size_t ContentCap = std::size_t{4} << 20;

Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Encodes `content` as one zstd frame. `withSize` decides whether the frame header states the
// decoded length, so a test can offer a body whose size is known up front and one whose size shows
// only while decoding.
Bytes Frame(const Bytes& content, bool withSize) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, withSize ? 1 : 0);
    // Sized for the worst case first; the compress call returns the real length and the buffer is
    // cut to it.
    Bytes frame(ZSTD_compressBound(content.size()));
    frame.resize(ZSTD_compress2(context, frame.data(), frame.size(), content.data(), content.size()));
    ZSTD_freeCCtx(context);
    return frame;
}

// Gives each test its own copy of the built release, which the tests then edit in place by
// removing or overwriting siblings. The server reads from that copy and the player is pointed at
// the server through the settings override.
class EncodedSiblingLaunch : public testing::Test {
protected:
    // The order matters: the copy must exist before its version.json is parsed and served, and the
    // override needs the address and certificate of a server that is already made.
    EncodedSiblingLaunch() {
        std::filesystem::copy(BuiltRelease, Release(), std::filesystem::copy_options::recursive);
        _answer = nlohmann::json::parse(std::ifstream(Release() / "version.json"));
        _server = std::make_unique<tools::devserver::DevServer>(ServerOptions());
        testing_support::WriteServerOverride(_folder.Path(), _server->BaseUrl(), _server->TrustPem(),
                                             {{"web", {{"bodyCaps", {{"content", ContentCap}}}}}});
    }

    std::filesystem::path Release() const { return _folder.Path() / "release"; }
    tools::devserver::DevServerOptions ServerOptions() const {
        tools::devserver::DevServerOptions options;
        options.VersionAnswerPath = Release() / "version.json";
        options.ContentFolder = Release() / "content";
        return options;
    }

    // The request path of a package, with the digest taken from the release's answer: digest "abc"
    // for Game.Core gives "/assemblies/asm_Game.Core_abc.bytes". The same string selects the
    // server's counters and faults, and File() maps it to disk.
    std::string PathOf(const char* module, const char* member) const {
        return "/assemblies/asm_" + std::string(module) + "_" + _answer.at(member).get<std::string>() +
               ".bytes";
    }
    std::string CorePath() const { return PathOf("Game.Core", "asmCore"); }
    std::string MainPath() const { return PathOf("Game.Main", "asmMain"); }
    std::filesystem::path File(const std::string& path) const {
        // The leading slash has to go, because joining an absolute path would discard the release
        // folder in front of it.
        return Release() / "content" / path.substr(1);
    }
    std::filesystem::path Sibling(const std::string& path) const {
        auto file = File(path);
        // Appends to the file name itself; the / operator would name an entry below the package
        // instead.
        file += std::string(game::packages::EncodedSiblingSuffix);
        return file;
    }
    std::filesystem::path Sandbox() const { return _folder.Path() / "sandbox"; }
    // The cached name has no "asm_" prefix, unlike the served one.
    std::filesystem::path CoreCache() const {
        return Sandbox() / ("Game.Core_" + _answer.at("asmCore").get<std::string>() + ".bytes");
    }

    // Every launch of a test uses the same sandbox, so a second one finds the first one's cache
    // unless the test removes the folder between them.
    PlayerRun Launch(const std::string& runName, const std::string& frames = "3000") {
        return e2e_support::RunDeviceLaunch(LAUNCHER_APP_DIR, _folder.Path(), Sandbox(), runName, frames);
    }

    // Declared before the server, so it is destroyed after it and the served files outlast the
    // server.
    testing_support::TemporaryFolder _folder;
    nlohmann::json _answer;
    std::unique_ptr<tools::devserver::DevServer> _server;
};

TEST_F(EncodedSiblingLaunch, AColdLaunchGetsTheSiblingsAndStartsTheGameFromTheDecodedPackages) {
    ASSERT_TRUE(std::filesystem::exists(Sibling(CorePath()))) << "the example's release writes siblings";
    ASSERT_TRUE(std::filesystem::exists(Sibling(MainPath())));
    const auto run = Launch("cold");
    ASSERT_EQ(run.ExitStatus, 0) << run.Transcript();
    EXPECT_TRUE(run.HasLineStartingWith("info [Game.Main] StartGame")) << run.Transcript();
    for (const std::string& path : {CorePath(), MainPath()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(_server->RequestCount(path), 1u);
        // The byte count tells which of the two files went out. The size comparison below keeps
        // this meaningful: with equal sizes the check could not tell sibling from package.
        EXPECT_EQ(_server->BytesSent(path), std::filesystem::file_size(Sibling(path)));
        EXPECT_LT(std::filesystem::file_size(Sibling(path)), std::filesystem::file_size(File(path)));
    }
    EXPECT_EQ(ReadBytes(CoreCache()), ReadBytes(File(CorePath()))) << "the cache holds the package itself";

    const auto warm = Launch("warm");
    EXPECT_TRUE(warm.HasLineStartingWith("info [Game.Main] StartGame")) << warm.Transcript();
    // Still the one request of the cold launch, so the warm launch took Game.Core from its cache.
    EXPECT_EQ(_server->RequestCount(CorePath()), 1u);
}

TEST_F(EncodedSiblingLaunch, WithoutSiblingsThePackagesAreSentAsTheyAre) {
    for (const std::string& path : {CorePath(), MainPath()}) std::filesystem::remove(Sibling(path));
    const auto run = Launch("plain");
    ASSERT_EQ(run.ExitStatus, 0) << run.Transcript();
    EXPECT_TRUE(run.HasLineStartingWith("info [Game.Main] StartGame")) << run.Transcript();
    for (const std::string& path : {CorePath(), MainPath()})
        EXPECT_EQ(_server->BytesSent(path), std::filesystem::file_size(File(path))) << path;
}

TEST_F(EncodedSiblingLaunch, ADamagedOrForeignSiblingFailsTheDigestOnceAndThePackageIsAskedForPlainly) {
    // Both bad bodies are read before the loop, since each round overwrites Game.Core's sibling.
    // The flipped byte keeps the length; the foreign body is an intact sibling of the wrong
    // package.
    Bytes damaged = ReadBytes(Sibling(CorePath()));
    damaged[damaged.size() / 2] ^= 0x5a;
    const std::vector<std::pair<const char*, Bytes>> cases = {{"damaged", damaged},
                                                              {"foreign", ReadBytes(Sibling(MainPath()))}};
    const std::string url = _server->BaseUrl() + CorePath();
    for (const auto& [name, sibling] : cases) {
        SCOPED_TRACE(name);
        WriteBytes(Sibling(CorePath()), sibling);
        // Without this the second round would find the good package cached by the first and
        // request nothing.
        std::filesystem::remove_all(Sandbox());
        // The server's counter runs on through both rounds, so each round is measured as a
        // difference.
        const auto sentBefore = _server->BytesSent(CorePath());
        const auto run = Launch(name);
        ASSERT_EQ(run.ExitStatus, 0) << run.Transcript();
        // One "MD5:" error line, as for a damaged package, one rung up, then the package plainly.
        EXPECT_TRUE(run.HasLineStartingWith("error [GetDataAsync][0][" + url + "] MD5:")) << run.Transcript();
        EXPECT_FALSE(run.HasLineStartingWith("error [GetDataAsync][1][" + url + "]")) << run.Transcript();
        EXPECT_TRUE(run.HasLineStartingWith("info [Game.Main] StartGame")) << run.Transcript();
        // The whole sibling and then the whole package: with sizes 400 and 1000 the round sends
        // 1400. A retry that resumed behind the rejected bytes would send less.
        EXPECT_EQ(_server->BytesSent(CorePath()) - sentBefore,
                  sibling.size() + std::filesystem::file_size(File(CorePath())));
        EXPECT_EQ(ReadBytes(CoreCache()), ReadBytes(File(CorePath())));
    }
}

TEST_F(EncodedSiblingLaunch, ACutEncodedBodyIsContinuedPlainlyForTheRestOnly) {
    const auto whole = std::filesystem::file_size(File(CorePath()));
    const auto sibling = std::filesystem::file_size(Sibling(CorePath()));
    // The rule applies to one request only, so the second attempt gets its full answer.
    _server->SetFaults({FaultRule{FaultKind::Cut, 0, 1, CorePath()}});
    const auto run = Launch("cut");
    ASSERT_EQ(run.ExitStatus, 0) << run.Transcript();
    EXPECT_TRUE(run.HasLineStartingWith("info [Game.Main] StartGame")) << run.Transcript();
    EXPECT_EQ(_server->RequestCount(CorePath()), 2u);
    // Half the sibling, then the package's bytes after those the first half decoded to.
    const auto sent = _server->BytesSent(CorePath());
    EXPECT_GT(sent, sibling / 2);
    // With a package of 1000 and a sibling of 400, the cut sends 200. Starting over would bring
    // the total to 1200, while continuing sends only what those 200 bytes did not already decode
    // to.
    EXPECT_LT(sent, whole) << "the second attempt asked for the rest, not the whole";
    EXPECT_EQ(ReadBytes(CoreCache()), ReadBytes(File(CorePath())));
    // The partial file must not outlive the finished download.
    EXPECT_FALSE(
        std::filesystem::exists(Sandbox() / ("Game.Core_" + _answer.at("asmCore").get<std::string>() +
                                             std::string(game::launcher::PackageDownload::PartialSuffix))));
}

TEST_F(EncodedSiblingLaunch, ADecompressionBombIsRefusedAtTheContentCapAndThePackageAskedForPlainly) {
    // 16 MiB of zeros, four times the cap, shrinks to a frame far below it. The bytes on the wire
    // therefore never reach the cap; only the decoded length does.
    const Bytes zeros(ContentCap * 4, 0);
    const std::string url = _server->BaseUrl() + CorePath();
    // An announced length can be refused from the frame header, before decoding; an unknown one
    // only by counting the output as it grows.
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "its length announced" : "its length unknown");
        WriteBytes(Sibling(CorePath()), Frame(zeros, announced));
        std::filesystem::remove_all(Sandbox());
        const auto run = Launch(announced ? "announced" : "unknown");
        ASSERT_EQ(run.ExitStatus, 0) << run.Transcript();
        // One matching line is enough. It has to be a warning of the first attempt for this very
        // URL, which sets it apart from the "MD5:" error that a wrong digest gives.
        bool refused = false;
        for (const std::string& line : run.Output)
            refused |= line.starts_with("warning [GetDataAsync][0][" + url + "] ") &&
                       line.find("the encoded package") != std::string::npos;
        EXPECT_TRUE(refused) << run.Transcript();
        EXPECT_TRUE(run.HasLineStartingWith("info [Game.Main] StartGame")) << run.Transcript();
        EXPECT_EQ(ReadBytes(CoreCache()), ReadBytes(File(CorePath())));
    }
}

}  // namespace
