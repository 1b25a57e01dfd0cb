// Patches on the device path, with real player processes against a dev server: a device that holds
// the previous build downloads only the patches (the server's own byte count says so) and starts; a
// damaged or missing patch costs one warning and the whole package within the same attempt; a
// device without the previous build never asks for a patch.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "launcher/PackageDownload.h"
#include "packages/ReleaseKeys.h"
#include "packages/ReleaseStatement.h"
#include "tests/e2e/PlayerProcess.h"
#include "tests/e2e/WrittenRelease.h"
#include "tests/engine/ServerOverride.h"
#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/DevServer.h"
#include "tools/launcher-pack/Release.h"

namespace {

using e2e_support::PlayerRun;
using game::packages::pack::ReleaseSummary;
namespace fs = std::filesystem;

// Matched as a prefix, so whatever reason the player prints after these words doesn't matter to
// the test.
constexpr const char* PatchWarning = "warning [LoadAssemblyAsync] the patch could not be used";

std::string Transcript(const PlayerRun& run) {
    std::string text;
    for (const std::string& line : run.Output) text += line + "\n";
    return text;
}

// Counts matching lines instead of only finding one, because the tests require exactly one warning
// for a spoiled patch and none otherwise.
std::size_t CountStartingWith(const PlayerRun& run, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::count_if(run.Output.begin(), run.Output.end(),
                      [&](const std::string& line) { return line.starts_with(prefix); }));
}

// Binary mode keeps package and patch bytes unchanged. A file that can't be opened gives an empty
// string, not an error.
std::string ReadText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class PatchLaunch : public testing::Test {
protected:
    // The override needs the address of a server that already exists, so it is written in the
    // body, after the members are built.
    PatchLaunch() : _server(e2e_support::WrittenReleaseServer(_folder.Path())) {
        testing_support::WriteServerOverride(_folder.Path(), _server.BaseUrl());
    }

    // The same images packed with each encoder: two builds of both modules, the second with
    // patches from the first; signed by `key` when there is one, as counters 1 and 2.
    void PackBuilds(const fs::path* key = nullptr) {
        // Both builds go into the same release folder, so the first version.json must be read
        // before the second Pack replaces it. Writing one of the two kept texts back later decides
        // which build the next launch is offered.
        _previous = Pack(false, key, 1);
        _previousAnswer = ReadText(Release() / "version.json");
        _current = Pack(true, key, 2);
        _currentAnswer = ReadText(Release() / "version.json");
    }

    fs::path Release() const { return _folder.Path() / "release"; }
    fs::path Sandbox() const { return _folder.Path() / "sandbox"; }

    // The encoder choice is what makes the two builds differ: the images are the same but the
    // packed bytes, and so the digests in the cache file names, are not. Without a key the signing
    // part of the request stays at its defaults.
    ReleaseSummary Pack(bool highCompression, const fs::path* key, std::uint64_t counter) {
        auto request = e2e_support::ExampleReleaseRequest(highCompression);
        request.Folder = Release();
        if (key) {
            request.Signing.KeyFile = *key;
            request.Signing.Counter = counter;
            request.Signing.ValidFor = std::chrono::hours(1);
            std::ifstream settings(LAUNCHER_APP_DIR "/resources/settings.json");
            // The identifier comes from the settings of the same app folder that Launch passes to
            // the player, so the statement is made for the app that runs. A missing member throws
            // and fails the test.
            request.Signing.App =
                nlohmann::json::parse(settings).at("app").at("identifier").get<std::string>();
        }
        return game::packages::pack::WriteRelease(request);
    }

    // Every launch of a test shares one sandbox, which is how a cached build or a partial download
    // reaches the next launch. The default 3000 frames of 50 ms allow 150 s of virtual time,
    // though a successful launch exits earlier.
    PlayerRun Launch(const std::string& runName, const std::string& frames = "3000") {
        return e2e_support::RunPlayer(
            {"--app", LAUNCHER_APP_DIR, "--platform", "android", "--headless", "--settings-override",
             (_folder.Path() / "override.json").string(), "--sandbox", Sandbox().string(),
             "--virtual-step-ms", "50", "--exit-on-launch", "--frames", frames},
            _folder.Path() / (runName + ".out"));
    }

    // A request path with its leading slash, the form used for the server's byte counts and fault
    // rules. It names the second build, so it is valid only after PackBuilds.
    std::string PackagePath(std::size_t module) const {
        return "/assemblies/" + _current.Modules[module].File.filename().string();
    }
    // Relies on the patches being written in module order, so index 0 is Game.Core's. at() throws
    // when the build has fewer patches than asked for.
    std::string PatchPath(std::size_t module) const {
        return "/assemblies/" + _current.Patches.Written.at(module).File.filename().string();
    }
    // The leading slash is dropped because appending an absolute path with / would discard the
    // folder before it: "/assemblies/x" becomes release/content/assemblies/x.
    std::uint64_t Size(const std::string& path) const {
        return fs::file_size(Release() / "content" / path.substr(1));
    }

    // Declared before the server, whose construction uses its path; members are destroyed in
    // reverse, so the folder also outlives the server.
    testing_support::TemporaryFolder _folder;
    tools::devserver::DevServer _server;
    ReleaseSummary _previous;
    std::string _previousAnswer;
    ReleaseSummary _current;
    std::string _currentAnswer;
};

// One row of the first test. Name labels failures and also names the output files of the row's
// launches.
struct PatchCase {
    const char* Name;
    bool PreviousBuildCached;
    // Runs between the two launches and receives only Game.Core's patch. Game.Main's patch stays
    // intact, so a row also shows that one module's bad patch leaves the other's in use.
    std::function<void(const fs::path& corePatch)> Spoil;
    // Per module, Game.Core then Game.Main: whether its patch is used.
    bool CorePatched;
    bool MainPatched;
};

// Each row starts from an empty sandbox and an intact patch, launches the previous build if it
// should be cached, then spoils the patch and launches the current one. The server and its byte
// counts live through all rows, so traffic is measured as differences.
TEST_F(PatchLaunch, APatchIsUsedWhenItCanBeAndThePackageOtherwise) {
    PackBuilds();
    ASSERT_EQ(_current.Patches.Written.size(), 2u) << "the second build has a patch per module";
    const fs::path corePatch = Release() / "content" / PatchPath(0).substr(1);
    // Kept because the rows damage or delete the served file; it is written back at the start of
    // each row.
    const std::string intactPatch = ReadText(corePatch);
    const PatchCase cases[] = {
        {"the previous build cached", true, [](const fs::path&) {}, true, true},
        {"a damaged patch", true,
         [](const fs::path& patch) {
             std::string bytes = ReadText(patch);
             // Flipping one bit is certain to change the byte while the file keeps its length, so
             // the damage can't be noticed from the size.
             bytes[bytes.size() / 2] ^= 0x20;
             testing_support::WriteFile(patch, bytes);
         },
         false, true},
        {"a missing patch", true, [](const fs::path& patch) { fs::remove(patch); }, false, true},
        {"no previous build", false, [](const fs::path&) {}, false, false},
    };
    for (const PatchCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(Sandbox());
        testing_support::WriteFile(corePatch, intactPatch);
        if (c.PreviousBuildCached) {
            testing_support::WriteFile(Release() / "version.json", _previousAnswer);
            const PlayerRun first = Launch(std::string(c.Name) + "-previous");
            ASSERT_TRUE(first.HasLineStartingWith("info [Game.Main] StartGame")) << Transcript(first);
        }
        // Must follow the launch of the previous build and precede the switch to the current
        // answer, so that only the measured launch meets the spoiled patch.
        c.Spoil(corePatch);
        testing_support::WriteFile(Release() / "version.json", _currentAnswer);
        // Two counts per module: the package at 2m and the patch at 2m + 1, so Game.Main uses
        // entries 2 and 3.
        std::uint64_t sentBefore[4];
        for (std::size_t m = 0; m < 2; ++m) {
            sentBefore[2 * m] = _server.BytesSent(PackagePath(m));
            sentBefore[2 * m + 1] = _server.BytesSent(PatchPath(m));
        }

        const PlayerRun run = Launch(c.Name);

        ASSERT_EQ(run.ExitStatus, 0) << Transcript(run);
        EXPECT_TRUE(run.HasLineStartingWith("info [Game.Main] StartGame")) << Transcript(run);
        const bool patched[] = {c.CorePatched, c.MainPatched};
        for (std::size_t m = 0; m < 2; ++m) {
            SCOPED_TRACE(_current.Modules[m].Name);
            const auto packageSent = _server.BytesSent(PackagePath(m)) - sentBefore[2 * m];
            // A whole package goes as its encoded sibling.
            EXPECT_EQ(packageSent, patched[m] ? 0 : Size(PackagePath(m) + ".zst"));
            // The patch's traffic is compared only for a module that used it; a damaged patch may
            // have been sent in full and then rejected.
            if (patched[m]) {
                EXPECT_EQ(_server.BytesSent(PatchPath(m)) - sentBefore[2 * m + 1], Size(PatchPath(m)));
            }
            const fs::path cacheFile =
                Sandbox() / (_current.Modules[m].Name + "_" + _current.Modules[m].Digest + ".bytes");
            // Compared inside EXPECT_TRUE so that a mismatch doesn't print two whole packages. The
            // cache must hold the plain package, even when its .zst sibling was what travelled.
            EXPECT_TRUE(ReadText(cacheFile) == ReadText(_current.Modules[m].File))
                << "the cache file is the new package";
            EXPECT_FALSE(fs::exists(
                Sandbox() / (_previous.Modules[m].Name + "_" + _previous.Modules[m].Digest + ".bytes")))
                << "the previous package is removed once the new one is verified";
        }
        // True for the damaged and missing rows only. Without a cached build Game.Core is not
        // patched either, but no patch is tried, so no warning is due.
        const bool spoiled = c.PreviousBuildCached && !c.CorePatched;
        EXPECT_EQ(CountStartingWith(run, PatchWarning), spoiled ? 1u : 0u) << Transcript(run);
        // These lines count attempts and the "patched: " lines below count successes; the colon
        // keeps the two prefixes apart. With a damaged patch there are two attempts, one success
        // and one warning.
        EXPECT_EQ(CountStartingWith(run, "info [LoadAssemblyAsync] patch: "), c.PreviousBuildCached ? 2u : 0u)
            << Transcript(run);
        EXPECT_EQ(CountStartingWith(run, "info [LoadAssemblyAsync] patched: "),
                  static_cast<std::size_t>(c.CorePatched) + static_cast<std::size_t>(c.MainPatched))
            << Transcript(run);
        EXPECT_FALSE(run.HasLineStartingWith("error ")) << Transcript(run);
    }
}

// A patch cut short, and its package too, so that the launch ends behind the retry panel: the next
// launch asks only for the rest of the patch.
TEST_F(PatchLaunch, APatchCutShortIsContinuedByTheNextLaunch) {
    PackBuilds();
    testing_support::WriteFile(Release() / "version.json", _previousAnswer);
    ASSERT_TRUE(Launch("previous").HasLineStartingWith("info [Game.Main] StartGame"));
    testing_support::WriteFile(Release() / "version.json", _currentAnswer);
    using tools::devserver::FaultKind;
    using tools::devserver::FaultRule;
    _server.SetFaults(
        {FaultRule{FaultKind::Cut, 0, -1, PatchPath(0)}, FaultRule{FaultKind::Cut, 0, -1, PackagePath(0)}});
    // The game never starts here, so --exit-on-launch can't end the run and the frame limit does:
    // 400 frames of 50 ms are 20 s of virtual time.
    const PlayerRun cut = Launch("cut", "400");
    EXPECT_FALSE(cut.HasLineStartingWith("info [Game.Main] StartGame")) << Transcript(cut);
    // The name carries the digests of both the new package and the one it is patched from, so a
    // partial file belongs to exactly one pair of builds.
    const fs::path partial =
        Sandbox() / ("Game.Core_" + _current.Modules[0].Digest + ".from_" + _previous.Modules[0].Digest +
                     ".patch" + std::string(game::launcher::PackageDownload::PartialSuffix));
    ASSERT_TRUE(fs::exists(partial)) << Transcript(cut);
    const auto kept = fs::file_size(partial);
    // The kept size must lie strictly between nothing and the whole patch, or the next launch
    // couldn't show a continuation. With 400 of 1000 bytes kept, it must fetch exactly 600.
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, Size(PatchPath(0)));
    EXPECT_TRUE(
        fs::exists(Sandbox() / (_previous.Modules[0].Name + "_" + _previous.Modules[0].Digest + ".bytes")))
        << "the patch's reference stays while the new package is not verified";

    _server.SetFaults({});
    // Both counts are read after the cut launch, so the bytes it received are left out of the
    // comparison.
    const auto patchSent = _server.BytesSent(PatchPath(0));
    const auto packageSent = _server.BytesSent(PackagePath(0));
    const PlayerRun next = Launch("next");

    ASSERT_EQ(next.ExitStatus, 0) << Transcript(next);
    EXPECT_TRUE(next.HasLineStartingWith("info [Game.Main] StartGame")) << Transcript(next);
    EXPECT_EQ(_server.BytesSent(PatchPath(0)) - patchSent, Size(PatchPath(0)) - kept);
    EXPECT_EQ(_server.BytesSent(PackagePath(0)), packageSent);
    EXPECT_FALSE(fs::exists(partial));
}

// With signing on, the patches the device uses are the ones the verified statement lists.
TEST_F(PatchLaunch, ASignedReleaseListsItsPatchesInTheStatementAndTheDeviceUsesThem) {
    const fs::path key = _folder.Path() / "release.key";
    const auto publicKey = game::packages::GenerateKeyFile(key);
    // Written again, with the public key added, before any launch reads it; the server address is
    // repeated because the signed launches need it too.
    testing_support::WriteServerOverride(
        _folder.Path(), _server.BaseUrl(), {},
        {{"releaseSigning", {{"publicKeys", {game::packages::PublicKeyText(publicKey)}}}}});
    PackBuilds(&key);
    // The statement is a string holding JSON inside the JSON answer, so it is parsed a second time
    // to look inside.
    const std::string statement =
        nlohmann::json::parse(_currentAnswer).at(game::packages::StatementMember).get<std::string>();
    EXPECT_TRUE(nlohmann::json::parse(statement).at("answer").contains("patches")) << statement;
    testing_support::WriteFile(Release() / "version.json", _previousAnswer);
    const PlayerRun first = Launch("signed-previous");
    ASSERT_TRUE(first.HasLineStartingWith("info [Game.Main] StartGame")) << Transcript(first);
    testing_support::WriteFile(Release() / "version.json", _currentAnswer);

    const PlayerRun run = Launch("signed");

    ASSERT_EQ(run.ExitStatus, 0) << Transcript(run);
    EXPECT_TRUE(run.HasLineStartingWith("info [Game.Main] StartGame")) << Transcript(run);
    // No earlier counts are subtracted: the fixture's server is new for this test, and the first
    // launch was offered only the previous build. Equality with the file size also means the patch
    // was sent once, not fetched again.
    for (std::size_t m = 0; m < 2; ++m) {
        EXPECT_EQ(_server.BytesSent(PackagePath(m)), 0u) << _current.Modules[m].Name;
        EXPECT_EQ(_server.BytesSent(PatchPath(m)), Size(PatchPath(m))) << _current.Modules[m].Name;
    }
}

}  // namespace
