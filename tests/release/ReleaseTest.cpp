// The release writer with the example game's real images: what a release folder holds, what a
// new metadata package or a new module changes, and the inputs it refuses before writing anything.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "packages/EncodedBodyDecoder.h"
#include "packages/Md5Digest.h"
#include "packages/PackageWriter.h"
#include "platform/engine/FileSystem.h"
#include "tests/engine/TestEngine.h"
#include "tests/release/ReleaseFiles.h"
#include "tools/launcher-pack/Release.h"

namespace {

using namespace release_test;
using game::packages::pack::ModuleInput;
using game::packages::pack::ReleaseRequest;
using game::packages::pack::WriteRelease;

// Writes releases from the example game's images and compares the returned summary with the files
// on disk. Most tests take a valid default request, change a member or two, call WriteRelease and
// look at version.json, the packages and their .zst siblings. The refusals are a table: each
// RefusedCase spoils the default request in its own way, and one parameterised test expects the
// given message and a folder without packages or answer. Metadata packages are built in memory
// where the shipped one will not do. The last tests write no release and only parse the text form
// of a module input.
ModuleInput Input(const std::string& module) { return {module, ModuleImage(module), SymbolImage(module)}; }

// A packed metadata package of `count` small images.
std::vector<std::uint8_t> MetadataPackage(std::size_t count, std::uint8_t fill) {
    std::vector<std::vector<std::uint8_t>> images(count, std::vector<std::uint8_t>(300, fill));
    // The views point into images, which has to outlive the layout built from them.
    const std::vector<std::span<const std::uint8_t>> views(images.begin(), images.end());
    std::vector<std::uint8_t> layout;
    if (count <= game::packages::MaxMetadataImages) {
        layout = game::packages::LayoutMetadataPackage(views);
    } else {
        // The writer refuses more than nine: lay the tenth out by hand.
        layout =
            game::packages::LayoutMetadataPackage(std::span(views).first(game::packages::MaxMetadataImages));
        // The first byte of the layout is the image count, so 9 becomes 10 here.
        layout[0] = static_cast<std::uint8_t>(count);
        for (std::size_t i = game::packages::MaxMetadataImages; i < count; ++i) {
            // Each image follows its length in four bytes, lowest first: 44 + 1 * 256 = 300, the
            // size given to the images above. Change one and the other must follow.
            const std::uint8_t length[] = {44, 1, 0, 0};
            layout.insert(layout.end(), std::begin(length), std::end(length));
            layout.insert(layout.end(), images[i].begin(), images[i].end());
        }
    }
    return game::packages::PackContainer(layout);
}

// Gives each test a temporary folder of its own and a request that succeeds as it stands.
// RefusedRelease builds on it, so a refusal there comes from the case's change and not from the
// defaults.
class Release : public testing::Test {
protected:
    ReleaseRequest Request() const {
        ReleaseRequest request;
        // The order is relied on: tests and refused cases use index 0 for Game.Core and 1 for
        // Game.Main.
        request.Modules = {Input("Game.Core"), Input("Game.Main")};
        request.MetadataPackage = ShippedMetadata;
        request.Folder = Folder();
        request.Host = {Player};
        return request;
    }

    std::filesystem::path Folder() const { return _folder.Path() / "release"; }
    std::filesystem::path Assemblies() const { return Folder() / "content" / "assemblies"; }
    nlohmann::json Answer() const { return nlohmann::json::parse(ReadText(Folder() / "version.json")); }

    std::filesystem::path WriteFile(const std::string& name, std::span<const std::uint8_t> bytes) const {
        // Beside the release folder, not in it, so an input is never counted among the release's
        // own files.
        const auto path = _folder.Path() / name;
        platform::engine::RealFileSystem().WriteAtomically(path, bytes);
        return path;
    }

    // The packages of the content folder (its patches are ReleasePatchesTest's).
    std::vector<std::string> PackageNames() const {
        std::vector<std::string> names;
        // A refused release may leave no folder at all, and directory_iterator would throw on it.
        if (!std::filesystem::exists(Assemblies())) return names;
        for (const auto& entry : std::filesystem::directory_iterator(Assemblies()))
            if (entry.path().extension() == ".bytes") names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, and tests compare the names with a list.
        std::sort(names.begin(), names.end());
        return names;
    }

    testing_support::TemporaryFolder _folder;
};

TEST_F(Release, AnswerNamesThePackagesItWroteAndCarriesTheGivenFields) {
    auto request = Request();
    request.Answer.ServerVersion = "2.3.4";
    request.Answer.ResVersion = 17;
    request.Answer.Platform = 3;
    request.Answer.IsAuditing = 1;
    request.Answer.Manifest = "manifest-17";
    request.Answer.Url = "https://game.test";
    request.Answer.Wss = "wss://game.test/ws";

    const auto summary = WriteRelease(request);

    // Compared as text, so the order of the members and the compact form count too. ordered_json
    // keeps the order written here, where plain json would sort the keys. The request never sets
    // isPre, so its 0 is the default.
    EXPECT_EQ(ReadText(Folder() / "version.json"),
              nlohmann::ordered_json({{"retcode", 0},
                                      {"platform", 3},
                                      {"serverVersion", "2.3.4"},
                                      {"resVersion", 17},
                                      {"isAuditing", 1},
                                      {"isPre", 0},
                                      {"manifest", "manifest-17"},
                                      {"asmCore", summary.Modules[0].Digest},
                                      {"asmMain", summary.Modules[1].Digest},
                                      {"asmMetas", summary.MetadataTag},
                                      {"url", "https://game.test"},
                                      {"wss", "wss://game.test/ws"}})
                  .dump());
    ASSERT_EQ(summary.Modules.size(), 2u);
    for (const auto& module : summary.Modules) {
        EXPECT_EQ(module.File, Assemblies() / ("asm_" + module.Name + "_" + module.Digest + ".bytes"));
        // The digest is the MD5 of the packed file, not of the module image, so anyone holding the
        // file can check it against its name.
        EXPECT_EQ(game::packages::Md5Hex(ReadBytes(module.File)), module.Digest);
    }
    // The tag is only the first 12 of the MD5's 32 hex digits.
    EXPECT_EQ(summary.MetadataTag, game::packages::Md5Hex(ReadBytes(ShippedMetadata)).substr(0, 12));
}

TEST_F(Release, SameInputsGiveTheSameDigests) {
    const auto first = WriteRelease(Request());
    const auto second = WriteRelease(Request());
    EXPECT_EQ(first.Modules[0].Digest, second.Modules[0].Digest);
    EXPECT_EQ(first.Modules[1].Digest, second.Modules[1].Digest);
    // Equal digests mean equal file names, so the second run adds no files to the folder.
    EXPECT_EQ(PackageNames().size(), 2u);
}

TEST_F(Release, NewMetadataPackageMakesANewTagAndLeavesThePackagesAlone) {
    const auto shipped = WriteRelease(Request());
    auto request = Request();
    // Nine images is the most that is read, so this also shows that the limit itself is accepted.
    request.MetadataPackage = WriteFile("other-metadata.bytes", MetadataPackage(9, 7));

    const auto other = WriteRelease(request);

    EXPECT_NE(other.MetadataTag, shipped.MetadataTag);
    EXPECT_EQ(Answer().at("asmMetas"), other.MetadataTag);
    // The metadata has no part in the module packages, so their digests, and with them their
    // names, stay the same.
    EXPECT_EQ(other.Modules[0].Digest, shipped.Modules[0].Digest);
    EXPECT_EQ(other.Modules[1].Digest, shipped.Modules[1].Digest);
}

// Another block size packs other bytes from the same images: a new version of both packages.
TEST_F(Release, NewPackagesKeepTheOlderOnesUnlessPruned) {
    const auto older = WriteRelease(Request());
    auto request = Request();
    request.Encoder.BlockSize = 64 * 1024;
    const auto kept = WriteRelease(request);
    // The rest of the test stands on this: with equal digests the files would share names and the
    // counts below would mean nothing.
    ASSERT_NE(kept.Modules[0].Digest, older.Modules[0].Digest);
    // Two modules in two versions, as nothing is removed unless Prune is set.
    EXPECT_EQ(PackageNames().size(), 4u);

    // A third block size makes a third pair of packages, so all four earlier ones are out of date
    // and can be pruned.
    request.Encoder.BlockSize = 32 * 1024;
    request.Prune = true;
    const auto pruned = WriteRelease(request);

    // Pruned holds files of several kinds, so they are counted by extension.
    EXPECT_EQ(std::count_if(pruned.Pruned.begin(), pruned.Pruned.end(),
                            [](const auto& file) { return file.extension() == ".bytes"; }),
              4);
    // The summary's order, Game.Core and then Game.Main, is also the sorted order PackageNames()
    // returns.
    EXPECT_EQ(PackageNames(), (std::vector<std::string>{pruned.Modules[0].File.filename().string(),
                                                        pruned.Modules[1].File.filename().string()}));
    EXPECT_EQ(Answer().at("asmCore"), pruned.Modules[0].Digest);
    // The pruned packages' siblings go with them; the current ones' stay.
    EXPECT_EQ(std::count_if(pruned.Pruned.begin(), pruned.Pruned.end(),
                            [](const auto& file) { return file.extension() == ".zst"; }),
              4);
    for (const auto& module : pruned.Modules)
        EXPECT_TRUE(std::filesystem::exists(module.File.string() + ".zst")) << module.Name;
}

// Each package's sibling decodes to it exactly, and is not written at level 0 nor listed anywhere.
TEST_F(Release, EachPackageGetsAnEncodedSiblingThatDecodesToItUnlessTurnedOff) {
    const auto summary = WriteRelease(Request());
    for (const auto& module : summary.Modules) {
        SCOPED_TRACE(module.Name);
        const auto sibling = ReadBytes(module.File.string() + ".zst");
        ASSERT_EQ(sibling.size(), module.SiblingLength);
        // The sibling may take at most 90% of the package, in whole numbers to avoid rounding: a
        // package of 1000 bytes allows 900.
        EXPECT_LE(sibling.size() * 10, module.PackedLength * 9);
        // The decoder is told the length of the package it should produce, not that of the encoded
        // sibling.
        game::packages::EncodedBodyDecoder decoder(module.PackedLength);
        std::vector<std::uint8_t> decoded;
        // Appending makes the result the same however many pieces the decoder hands over.
        decoder.Decode(sibling,
                       [&](auto bytes) { decoded.insert(decoded.end(), bytes.begin(), bytes.end()); });
        EXPECT_EQ(decoded, ReadBytes(module.File));
    }
    EXPECT_EQ(ReadText(Folder() / "version.json").find(".zst"), std::string::npos);

    auto request = Request();
    request.SiblingLevel = 0;
    // A folder of its own: the siblings of the first run still lie in the release folder and would
    // make the check below fail.
    request.Folder = _folder.Path() / "plain";
    const auto plain = WriteRelease(request);
    for (const auto& module : plain.Modules) {
        EXPECT_EQ(module.SiblingLength, 0u);
        EXPECT_FALSE(std::filesystem::exists(module.File.string() + ".zst")) << module.Name;
    }
}

// One way to spoil a valid request. Name becomes part of the test's name, so it may hold only
// letters, digits and underscores. Message is a part of the expected error, not the whole.
struct RefusedCase {
    const char* Name;
    // Gets the request to change and a folder for the files it has to make.
    std::function<void(ReleaseRequest&, const std::filesystem::path& scratch)> Change;
    const char* Message;
};

// Names the case in test listings instead of its bytes.
void PrintTo(const RefusedCase& refused, std::ostream* out) { *out << refused.Name; }

// Release brings the request and the folder helpers, WithParamInterface brings GetParam().
class RefusedRelease : public Release, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRelease, WritesNothingAndSaysWhy) {
    auto request = Request();
    // The scratch folder is the parent of the release folder, so files a case makes there do not
    // disturb the checks at the end.
    GetParam().Change(request, _folder.Path());
    try {
        WriteRelease(request);
        // Reached only if nothing was thrown; FAIL also ends the test here.
        FAIL() << "the release was written";
    } catch (const std::exception& error) {
        // Searched for as a part, because messages also carry text the table leaves out, such as
        // build-ids and temporary paths.
        EXPECT_NE(std::string(error.what()).find(GetParam().Message), std::string::npos) << error.what();
    }
    // Neither the answer nor a package may exist: a refusal has to come before the first write,
    // not halfway through.
    EXPECT_FALSE(std::filesystem::exists(Folder() / "version.json"));
    EXPECT_TRUE(PackageNames().empty());
}

// A free function, because the lambdas in the table belong to no fixture and cannot call
// Release::WriteFile.
std::filesystem::path Scratch(const std::filesystem::path& folder, const char* name,
                              std::span<const std::uint8_t> bytes) {
    platform::engine::RealFileSystem().WriteAtomically(folder / name, bytes);
    return folder / name;
}

// The folder macros are string literals, joined to the text beside them when compiled. The last
// argument names each test after its case instead of its index.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RefusedRelease,
    testing::Values(
        RefusedCase{"SymbolImageOfTheOtherModule",
                    [](ReleaseRequest& r, auto&) { r.Modules[0].SymbolImage = SymbolImage("Game.Main"); },
                    "Game.Core: symbol image " LAUNCHER_IMAGES_DIR "/Game.Main.debug has build-id "},
        RefusedCase{
            "ImagesSwapped",
            [](ReleaseRequest& r, auto&) { std::swap(r.Modules[1].ModuleImage, r.Modules[1].SymbolImage); },
            "Game.Main: module image " LAUNCHER_IMAGES_DIR "/Game.Main.debug carries no code"},
        RefusedCase{"ModuleGivenAsItsSymbols",
                    [](ReleaseRequest& r, auto&) { r.Modules[0].SymbolImage = ModuleImage("Game.Core"); },
                    "is not a separate debug file"},
        RefusedCase{"ModuleImageNotElf",
                    [](ReleaseRequest& r, auto&) { r.Modules[0].ModuleImage = ShippedMetadata; },
                    "Game.Core: module image " LAUNCHER_APP_DIR "/data/metadata.bytes is not an ELF file"},
        RefusedCase{
            "MissingSymbolImage",
            [](ReleaseRequest& r, const std::filesystem::path& s) { r.Modules[1].SymbolImage = s / "none"; },
            "none': No such file or directory"},
        RefusedCase{"GameMainMissing", [](ReleaseRequest& r, auto&) { r.Modules.pop_back(); },
                    "no --module given for Game.Main"},
        RefusedCase{"GameCoreTwice",
                    [](ReleaseRequest& r, auto&) { r.Modules.push_back(Input("Game.Core")); },
                    "--module given more than once for Game.Core"},
        RefusedCase{"UnknownModule",
                    [](ReleaseRequest& r, auto&) {
                        // The images "a" and "b" need not exist: the expected message is about the
                        // name, so that must be checked before the files are read.
                        r.Modules.push_back({"Game.Extra", "a", "b"});
                    },
                    "unknown module 'Game.Extra'"},
        RefusedCase{"ModulesSwapped",
                    [](ReleaseRequest& r, auto&) { std::swap(r.Modules[0].Name, r.Modules[1].Name); },
                    "holds the module Game.Main, released as Game.Core"},
        RefusedCase{
            "MainBuiltAgainstAnotherCore",
            [](ReleaseRequest& r, auto&) {
                // The module and its symbols are a matching pair under the right name, so the only
                // thing wrong is the symbol that this Game.Core does not export.
                r.Modules[1] = {"Game.Main", OtherCoreImages / "Game.Main.so",
                                OtherCoreImages / "Game.Main.debug"};
            },
            "Game.Main needs _ZN4game4core5GreetERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE "
            "(game::core::Greet(std::string const&)), which neither Game.Core nor the host exports"},
        RefusedCase{"PatchFromAFileNotNamedAsAPackage",
                    [](ReleaseRequest& r, auto&) { r.PatchFrom = {ModuleImage("Game.Core")}; },
                    "/Game.Core.so is not a package file named asm_<module>_<md5>.bytes"},
        RefusedCase{"HostWithoutTheGameLibraries", [](ReleaseRequest& r, auto&) { r.Host = {"/bin/true"}; },
                    ", which the host does not export"},
        RefusedCase{"NoHost", [](ReleaseRequest& r, auto&) { r.Host.clear(); },
                    "no host given to check the modules' symbols against"},
        RefusedCase{"MetadataNotAPackage",
                    [](ReleaseRequest& r, auto&) { r.MetadataPackage = ModuleImage("Game.Core"); },
                    "/Game.Core.so is not a metadata package: "},
        RefusedCase{"MetadataOfTenImages",
                    [](ReleaseRequest& r, const std::filesystem::path& s) {
                        // Ten is one more than the limit; MetadataPackage adds the tenth image by
                        // hand.
                        r.MetadataPackage = Scratch(s, "ten.bytes", MetadataPackage(10, 1));
                    },
                    "is not a metadata package: it holds 10 images, at most 9 are read"},
        RefusedCase{"MetadataImageCutShort",
                    [](ReleaseRequest& r, const std::filesystem::path& s) {
                        // Starts from a layout without images, then claims one in the count byte.
                        auto layout = game::packages::LayoutMetadataPackage({});
                        layout[0] = 1;
                        // A length of 0 + 1 * 256 = 256 bytes with no image bytes after it, so the
                        // layout ends too early.
                        const std::uint8_t length[] = {0, 1, 0, 0};
                        layout.insert(layout.end(), std::begin(length), std::end(length));
                        r.MetadataPackage = Scratch(s, "cut.bytes", game::packages::PackContainer(layout));
                    },
                    "is not a metadata package: "}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.Name); });

// A text and the three parts expected from it. ModuleImage and SymbolImage are plain values here,
// not the path helpers of the same names.
struct ModuleTextCase {
    const char* Text;
    const char* Name;
    const char* ModuleImage;
    const char* SymbolImage;
};

TEST(ReleaseModuleText, SplitsNameModuleImageAndSymbolImage) {
    // The name ends at the first '=' and the images part at the last ':'. So
    // "Game.Main=/a:b/m.so:/d/m.debug" keeps the colon in "/a:b/m.so", and "Game.Main=x=y:z" gives
    // "x=y" and "z".
    for (const ModuleTextCase& c :
         {ModuleTextCase{"Game.Core=images/Game.Core.so:images/Game.Core.debug", "Game.Core",
                         "images/Game.Core.so", "images/Game.Core.debug"},
          ModuleTextCase{"Game.Main=/a:b/m.so:/d/m.debug", "Game.Main", "/a:b/m.so", "/d/m.debug"},
          ModuleTextCase{"Game.Main=x=y:z", "Game.Main", "x=y", "z"}}) {
        const auto input = game::packages::pack::ParseModuleInput(c.Text);
        EXPECT_EQ(input.Name, c.Name) << c.Text;
        EXPECT_EQ(input.ModuleImage, c.ModuleImage) << c.Text;
        EXPECT_EQ(input.SymbolImage, c.SymbolImage) << c.Text;
    }
}

TEST(ReleaseModuleText, RefusesTextsOfAnotherForm) {
    // Each text lacks a separator or has an empty part. In "a:b=c" the only ':' stands before the
    // '=', so it does not count as the one between the images.
    for (const char* text : {"Game.Core", "Game.Core=m.so", "=m.so:m.debug", "Game.Core=:m.debug",
                             "Game.Core=m.so:", "a:b=c", ""}) {
        EXPECT_THROW(game::packages::pack::ParseModuleInput(text), std::invalid_argument) << text;
    }
}

}  // namespace
