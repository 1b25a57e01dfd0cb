// The patches a release writes with the example game's real images: from which earlier packages,
// how many, which it passes over and why, what the answer lists, and what pruning leaves.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <random>

#include "packages/Md5Digest.h"
#include "packages/PackagePatch.h"
#include "platform/engine/FileSystem.h"
#include "tests/engine/TestEngine.h"
#include "tests/release/ReleaseFiles.h"
#include "tools/launcher-pack/HostSymbols.h"
#include "tools/launcher-pack/Release.h"
#include "tools/launcher-pack/ReleaseCheck.h"

namespace {

using namespace release_test;
using game::packages::pack::ReleasePatchFileName;
using game::packages::pack::ReleaseRequest;
using game::packages::pack::ReleaseSummary;
using game::packages::pack::WriteRelease;

// Writes several releases from the same two module images and checks which patches join their
// packages. Only the encoder's block size changes between runs, so each run acts as a new release
// that finds the earlier packages already on disk. Results are read from two sides: the
// ReleaseSummary that WriteRelease returns, with its digests and paths, and the folder itself,
// through version.json and the .patch files. Order counts: an earlier release has to be written
// before a later one can be patched from it, and the tests index Modules as Game.Core first,
// Game.Main second.
class ReleasePatches : public testing::Test {
protected:
    // Another block size packs other bytes from the same images: a new package of each module.
    ReleaseRequest Request(std::size_t blockKiB) const {
        ReleaseRequest request;
        request.Modules = {{"Game.Core", ModuleImage("Game.Core"), SymbolImage("Game.Core")},
                           {"Game.Main", ModuleImage("Game.Main"), SymbolImage("Game.Main")}};
        request.MetadataPackage = ShippedMetadata;
        // The same folder for each request of a test, so a second WriteRelease finds the packages
        // the first one left.
        request.Folder = _folder.Path() / "release";
        request.Host = {Player};
        // BlockSize is in bytes: Request(256) asks for 256 * 1024 = 262144.
        request.Encoder.BlockSize = blockKiB * 1024;
        return request;
    }

    std::filesystem::path Assemblies() const { return _folder.Path() / "release" / "content" / "assemblies"; }
    // Read again on each call, so it shows the latest release's answer. Before the first release
    // it throws, since a missing file reads as empty text, which is not JSON.
    nlohmann::json Answer() const {
        return nlohmann::json::parse(ReadText(_folder.Path() / "release" / "version.json"));
    }
    std::vector<std::string> PatchNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Assemblies()))
            if (entry.path().extension() == ".patch") names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order; sorting lets the names be compared with a sorted
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }

    testing_support::TemporaryFolder _folder;
};

TEST_F(ReleasePatches, ANewReleasePatchesFromTheLastOneAndTheAnswerListsThem) {
    // The first release has nothing to start from, so the answer leaves out the "patches" member
    // instead of listing none.
    const ReleaseSummary first = WriteRelease(Request(1024));
    EXPECT_TRUE(PatchNames().empty());
    EXPECT_FALSE(Answer().contains("patches"));

    const ReleaseSummary second = WriteRelease(Request(256));

    // One patch for each module. ASSERT, because the loop below indexes Written.
    ASSERT_EQ(second.Patches.Written.size(), 2u);
    nlohmann::json listed;
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& from = first.Modules[i];
        const auto& to = second.Modules[i];
        // The target's digest comes before the reference's: the name reads "to", then "from".
        const auto file = Assemblies() / ReleasePatchFileName(to.Name, to.Digest, from.Digest);
        EXPECT_EQ(second.Patches.Written[i].File, file);
        const auto patch = ReadBytes(file);
        const auto header = game::packages::ReadPatchHeader(patch);
        EXPECT_EQ(game::packages::ToHex(header.ReferenceDigest), from.Digest);
        EXPECT_EQ(game::packages::ToHex(header.TargetDigest), to.Digest);
        // The patch applied to the old package must give the new one byte for byte, not just carry
        // the right digests.
        EXPECT_EQ(game::packages::ApplyPatch(ReadBytes(from.File), patch, std::size_t{64} << 20),
                  ReadBytes(to.File));
        // The braces make an array of one digest: a module can list several references.
        listed[to.Name] = {from.Digest};
    }
    EXPECT_EQ(Answer().at("patches"), listed);
}

TEST_F(ReleasePatches, PatchesStartFromTheNewestEarlierPackagesUpToTheLimit) {
    std::vector<ReleaseSummary> releases;
    for (std::size_t blockKiB : {128, 64, 32}) releases.push_back(WriteRelease(Request(blockKiB)));
    const std::vector<std::string> newestFirst = {
        releases[2].Modules[0].Digest, releases[1].Modules[0].Digest, releases[0].Modules[0].Digest};
    // Made within a second, the packages must still come newest first: their times say so.
    for (std::size_t i = 0; i < 3; ++i) {
        // Release 0 becomes 10 hours old, release 1 nine and release 2 eight, so the last one
        // written is also the newest by time.
        std::filesystem::last_write_time(
            releases[i].Modules[0].File,
            std::filesystem::file_time_type::clock::now() - std::chrono::hours(10 - i));
    }

    // A fourth block size makes a fourth package. With three earlier ones and a limit of 2, the
    // 128 KiB package is the one left out.
    auto request = Request(16);
    request.PatchLimit = 2;
    const ReleaseSummary last = WriteRelease(request);

    EXPECT_EQ(Answer().at("patches").at("Game.Core"), nlohmann::json({newestFirst[0], newestFirst[1]}));
    // The same inputs give the package that already lies in the folder. The list expected below
    // still has only the three older digests: a package is no reference for itself.
    request.PatchLimit = 3;
    WriteRelease(request);
    EXPECT_EQ(Answer().at("patches").at("Game.Core"), nlohmann::json(newestFirst));
    // A limit of 0 turns patches off, and the "patches" member of the previous answer must go too.
    request.PatchLimit = 0;
    WriteRelease(request);
    EXPECT_FALSE(Answer().contains("patches"));
    EXPECT_EQ(last.Modules[0].Digest, Answer().at("asmCore"));
}

// A deploy folder's history orders the references, whatever the files' times say.
TEST_F(ReleasePatches, ADeployReleasePatchesFromTheLastReleasesOfTheHistory) {
    const auto deploy = _folder.Path() / "deploy";
    std::vector<ReleaseSummary> releases;
    for (std::size_t blockKiB : {128, 64, 32}) {
        auto request = Request(blockKiB);
        // A deploy request names Deploy in place of Folder.
        request.Folder.clear();
        request.Deploy = deploy;
        releases.push_back(WriteRelease(request));
    }
    // The newest release's package made to look the oldest file.
    std::filesystem::last_write_time(releases[2].Modules[0].File,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(10));
    auto request = Request(16);
    request.Folder.clear();
    request.Deploy = deploy;
    request.PatchLimit = 2;

    const ReleaseSummary last = WriteRelease(request);

    // The answer's path comes from the summary, as Answer() reads only the plain release folder.
    const auto answer = nlohmann::json::parse(ReadText(last.VersionAnswer));
    // By file times releases 1 and 0 would be picked, since release 2 looks ten hours old. Getting
    // 2 and then 1 shows that the history decides.
    EXPECT_EQ(answer.at("patches").at("Game.Core"),
              nlohmann::json({releases[2].Modules[0].Digest, releases[1].Modules[0].Digest}));
    EXPECT_TRUE(std::filesystem::exists(
        deploy / "content" / "assemblies" /
        ReleasePatchFileName("Game.Core", last.Modules[0].Digest, releases[2].Modules[0].Digest)));
}

// A package of the module's name made of other bytes: its patch would be the whole package.
std::filesystem::path UnrelatedPackage(const std::filesystem::path& folder, bool nameMatches) {
    std::vector<std::uint8_t> bytes(200'000);
    // The fixed seed gives both calls the same bytes, so the two files differ only in their names.
    std::mt19937 random(3);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    // The false digest has the right length of 32 hex digits, so the name is well formed and only
    // the comparison with the content can fail.
    const std::string digest = nameMatches ? game::packages::Md5Hex(bytes) : std::string(32, 'a');
    const auto file = folder / ("asm_Game.Core_" + digest + ".bytes");
    platform::engine::RealFileSystem().WriteAtomically(file, bytes);
    return file;
}

TEST_F(ReleasePatches, PatchesThatSaveTooLittleOrStartFromAWrongFileAreNotWritten) {
    const ReleaseSummary first = WriteRelease(Request(1024));
    auto request = Request(256);
    // References given here replace the search of the folder: the first Game.Core package lies
    // there too, yet no patch from it is expected. Skipped follows this order.
    request.PatchFrom = {UnrelatedPackage(_folder.Path(), true), UnrelatedPackage(_folder.Path(), false),
                         first.Modules[1].File};

    const ReleaseSummary second = WriteRelease(request);

    ASSERT_EQ(second.Patches.Skipped.size(), 2u);
    EXPECT_NE(second.Patches.Skipped[0].Why.find("above 60% of the"), std::string::npos)
        << second.Patches.Skipped[0].Why;
    EXPECT_NE(second.Patches.Skipped[1].Why.find("does not match the digest in its name"), std::string::npos)
        << second.Patches.Skipped[1].Why;
    // Game.Core has no entry at all, since both of its candidates were passed over.
    EXPECT_EQ(Answer().at("patches"), nlohmann::json({{"Game.Main", {first.Modules[1].Digest}}}));
    EXPECT_EQ(PatchNames().size(), 1u);
}

TEST_F(ReleasePatches, PruningKeepsOnlyThePatchesToTheCurrentPackages) {
    const ReleaseSummary first = WriteRelease(Request(1024));
    const ReleaseSummary second = WriteRelease(Request(256));
    auto request = Request(128);
    request.Prune = true;

    const ReleaseSummary third = WriteRelease(request);

    std::vector<std::string> expected;
    for (std::size_t i = 0; i < 2; ++i) {
        for (const ReleaseSummary* from : {&first, &second}) {
            // Two modules with two references each make four names. The patches from the first
            // release to the second lead to packages that are no longer current, so they must be
            // gone.
            expected.push_back(ReleasePatchFileName(third.Modules[i].Name, third.Modules[i].Digest,
                                                    from->Modules[i].Digest));
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(PatchNames(), expected);
}

TEST_F(ReleasePatches, VerifyFindsListedPatchesThatAreMissingOrJoinOtherPackages) {
    WriteRelease(Request(1024));
    const ReleaseSummary second = WriteRelease(Request(256));
    const auto host = game::packages::pack::HostSymbols::Read(std::vector<std::filesystem::path>{Player});
    // The untouched release has no problems, so what the cases below find comes from their own
    // spoiling.
    ASSERT_TRUE(game::packages::pack::VerifyRelease(_folder.Path() / "release", host).Problems.empty());
    const auto corePatch = second.Patches.Written.at(0).File;
    const auto mainPatch = second.Patches.Written.at(1).File;
    const std::string answer = ReadText(_folder.Path() / "release" / "version.json");
    const struct {
        const char* Name;
        std::function<void()> Spoil;
        const char* Problem;
    } cases[] = {
        {"a missing patch", [&] { std::filesystem::remove(corePatch); },
         "Game.Core: the listed patch cannot be read"},
        {"another module's patch under its name",
         [&] {
             // A well-formed patch, but its header holds Game.Main's digests while the file name
             // gives Game.Core's.
             std::filesystem::copy_file(mainPatch, corePatch,
                                        std::filesystem::copy_options::overwrite_existing);
         },
         "joins other packages than its name says"},
        {"a member of another shape",
         [&] {
             auto json = nlohmann::json::parse(answer);
             // The braces make an array of one string where an object is expected.
             json["patches"] = {"Game.Core"};
             testing_support::WriteFile(_folder.Path() / "release" / "version.json", json.dump());
         },
         "patches member is not an object"},
    };
    // Read before the loop, because the first case deletes the file.
    const auto intact = ReadBytes(corePatch);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Spoil();
        const auto problems = game::packages::pack::VerifyRelease(_folder.Path() / "release", host).Problems;
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(c.Problem), std::string::npos) << problems[0];
        // Both files are put back whichever one the case spoiled, so each case starts from an
        // intact release.
        platform::engine::RealFileSystem().WriteAtomically(corePatch, intact);
        testing_support::WriteFile(_folder.Path() / "release" / "version.json", answer);
    }
}

}  // namespace
