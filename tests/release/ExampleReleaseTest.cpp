// The example release the build packs: its version answer names packages that are there, whose
// digests match them and which unpack to the very images the build made.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "packages/Md5Digest.h"
#include "packages/PackageReader.h"
#include "tests/release/ReleaseFiles.h"
#include "tools/launcher-pack/DebugSections.h"

namespace {

using namespace release_test;

// Parses the example release's version.json anew for each test and follows its members to the
// files they name. The digest under asmCore or asmMain is part of a package's file name, so one
// value leads to the package, checks its bytes and gives the expected directory listing. The
// unpacked images are compared with the build's own module and symbol files, and the remaining
// members are checked for presence or against the settings and metadata files.
nlohmann::json ExampleAnswer() { return nlohmann::json::parse(ReadText(ExampleRelease / "version.json")); }

TEST(ExampleRelease, EachDigestNamesAPackageThatHasItAndUnpacksToTheModuleImages) {
    const auto answer = ExampleAnswer();
    for (const auto& [module, member] :
         {std::pair{"Game.Core", "asmCore"}, std::pair{"Game.Main", "asmMain"}}) {
        SCOPED_TRACE(module);
        const std::string digest = answer.at(member).get<std::string>();
        const auto package = ReadBytes(ExampleRelease / "content" / "assemblies" /
                                       ("asm_" + std::string(module) + "_" + digest + ".bytes"));
        // An assertion that fails here ends the whole test, so a missing Game.Core package leaves
        // Game.Main unchecked.
        ASSERT_FALSE(package.empty());
        // The digest is taken over the packed bytes as they lie on disk, not over what they unpack
        // to.
        EXPECT_EQ(game::packages::Md5Hex(package), digest);

        platform::engine::MemoryStream input, unpacked;
        input.Write(package);
        game::packages::Decompress(input, unpacked);
        // Decompress leaves the stream positioned after what it wrote; without the rewind the
        // images would be read from there.
        unpacked.SetPosition(0);
        const auto images = game::packages::ReadCodePackageImages(unpacked);
        const auto moduleImage = ReadBytes(ModuleImage(module));
        // The build compresses the debug sections; a release ships them plain.
        const auto symbolImage =
            game::packages::pack::DecompressDebugSections(ReadBytes(SymbolImage(module)));
        // With both ends given, std::equal also compares the lengths, so an image that is a mere
        // prefix of the other fails.
        EXPECT_TRUE(std::equal(images.ModuleImage.begin(), images.ModuleImage.end(), moduleImage.begin(),
                               moduleImage.end()));
        EXPECT_TRUE(std::equal(images.SymbolImage.begin(), images.SymbolImage.end(), symbolImage.begin(),
                               symbolImage.end()));
        EXPECT_EQ(unpacked.Position(), unpacked.Length()) << "nothing after the symbol image";
    }
}

TEST(ExampleRelease, MetadataTagComesFromTheShippedMetadataPackage) {
    const std::string tag = ExampleAnswer().at("asmMetas").get<std::string>();
    // The tag is the first 12 of the digest's 32 hexadecimal digits.
    EXPECT_EQ(tag, game::packages::Md5Hex(ReadBytes(ShippedMetadata)).substr(0, 12));
}

// An incremental build of a changed module also leaves the patches from its previous packages;
// each package has its encoded sibling.
TEST(ExampleRelease, ContentFolderHoldsOnlyTheCurrentPackagesAndThePatchesToThem) {
    const auto answer = ExampleAnswer();
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ExampleRelease / "content" / "assemblies"))
        names.insert(entry.path().filename().string());
    std::set<std::string> expected;
    for (const auto& [module, member] :
         {std::pair{"Game.Core", "asmCore"}, std::pair{"Game.Main", "asmMain"}}) {
        const std::string digest = answer.at(member).get<std::string>();
        expected.insert(std::string("asm_") + module + "_" + digest + ".bytes");
        expected.insert(std::string("asm_") + module + "_" + digest + ".bytes.zst");
        // The answer is const, and operator[] on a const json must not be given an absent key, so
        // both levels are tested with contains first. A module without patches expects just its
        // package and the .zst beside it.
        if (!answer.contains("patches") || !answer["patches"].contains(module)) continue;
        for (const auto& from : answer["patches"][module])
            expected.insert(std::string("asm_") + module + "_" + digest + ".from_" + from.get<std::string>() +
                            ".patch");
    }
    // Equal sets fail in both directions: on a stale file left in the folder and on an expected
    // one that is absent.
    EXPECT_EQ(names, expected);
}

TEST(ExampleRelease, AnswerCarriesEveryMemberOfTheVersionAnswer) {
    const auto answer = ExampleAnswer();
    for (const char* member : {"retcode", "platform", "serverVersion", "resVersion", "isAuditing", "isPre",
                               "manifest", "asmCore", "asmMain", "asmMetas", "url", "wss"}) {
        // Presence is enough here: a member whose value is null or empty passes.
        EXPECT_TRUE(answer.contains(member)) << member;
    }
    const auto settings = nlohmann::json::parse(
        ReadText(std::filesystem::path(LAUNCHER_APP_DIR) / "resources" / "settings.json"));
    EXPECT_EQ(answer.at("serverVersion"), settings.at("app").at("version"));
}

}  // namespace
