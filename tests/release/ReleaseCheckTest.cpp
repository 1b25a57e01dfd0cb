// Verifying a release folder as `launcher-pack verify` does: a release the writer made passes, and
// each way a folder can go wrong after it was written (a package changed, renamed, missing or
// swapped, an answer that names no package) is a problem with a text that names it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>

#include "platform/engine/FileSystem.h"
#include "tests/engine/TestEngine.h"
#include "tests/release/ReleaseFiles.h"
#include "tools/launcher-pack/HostSymbols.h"
#include "tools/launcher-pack/Release.h"
#include "tools/launcher-pack/ReleaseCheck.h"

namespace {

using namespace release_test;
using game::packages::pack::HostSymbols;
using game::packages::pack::ReleaseSummary;
namespace fs = std::filesystem;

// Writes a real release into a temporary folder, damages it in one chosen way and checks that
// VerifyRelease reports it. The table of TamperCase rows drives one parameterised test:
// WriteRelease, then the row's Tamper, then the verification, whose problem texts are searched for
// the row's expected words. The host's symbols are read once, on first use, and shared by the
// later tests in the process. The remaining tests check that symbol reading itself and the search
// for system library folders.
const HostSymbols& PlayerHost() {
    static const HostSymbols host = HostSymbols::Read(std::vector<fs::path>{Player});
    return host;
}

void WriteText(const fs::path& path, const std::string& text) {
    platform::engine::RealFileSystem().WriteAtomically(
        path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Changes the written answer: `change` edits its JSON.
void EditAnswer(const fs::path& folder, const std::function<void(nlohmann::ordered_json&)>& change) {
    // ordered_json keeps the members in the order they were written, where plain json would sort
    // them by key. The rewritten text can still differ in white space, as dump() without an
    // argument does not indent.
    auto answer = nlohmann::ordered_json::parse(ReadText(folder / "version.json"));
    change(answer);
    WriteText(folder / "version.json", answer.dump());
}

struct TamperCase {
    const char* Name;
    // Runs between writing and verifying. The summary gives the paths and digests as written, so a
    // row need not work out file names for itself.
    std::function<void(const fs::path& folder, const ReleaseSummary& written)> Tamper;
    const char* Problem;  // empty: the release is sound
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name for a
// parameter instead of the object's raw bytes.
void PrintTo(const TamperCase& tamper, std::ostream* out) { *out << tamper.Name; }

class VerifiedRelease : public testing::TestWithParam<TamperCase> {
protected:
    fs::path Folder() const { return _folder.Path() / "release"; }

    testing_support::TemporaryFolder _folder;
};

TEST_P(VerifiedRelease, FindsWhatWouldStrandPlayers) {
    game::packages::pack::ReleaseRequest request;
    for (const std::string module : {"Game.Core", "Game.Main"})
        request.Modules.push_back({module, ModuleImage(module), SymbolImage(module)});
    request.MetadataPackage = ShippedMetadata;
    request.Folder = Folder();
    // The same executable that PlayerHost() reads, so the release is written and verified against
    // one set of host symbols.
    request.Host = {Player};
    const ReleaseSummary written = game::packages::pack::WriteRelease(request);
    GetParam().Tamper(Folder(), written);

    const auto verdict = game::packages::pack::VerifyRelease(Folder(), PlayerHost());

    const std::string problem = GetParam().Problem;
    if (problem.empty()) {
        // The first problem is printed on failure; the inner test is needed because front() on an
        // empty vector is undefined.
        EXPECT_TRUE(verdict.Problems.empty()) << (verdict.Problems.empty() ? "" : verdict.Problems.front());
        EXPECT_EQ(verdict.Packages.size(), 2u);
        return;
    }
    std::string all;
    for (const std::string& text : verdict.Problems) all += text + "\n";
    // One change can cause several problems, so the expected text may stand anywhere among them
    // and the others are not held against the row.
    EXPECT_NE(all.find(problem), std::string::npos) << all;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, VerifiedRelease,
    testing::Values(
        TamperCase{"AsWritten", [](const fs::path&, const ReleaseSummary&) {}, ""},
        TamperCase{"PackageChangedAfterwards",
                   [](const fs::path&, const ReleaseSummary& written) {
                       auto bytes = ReadBytes(written.Modules[0].File);
                       // Flipping the bits of the last byte keeps the file's name and length, so
                       // the mismatch shows in the digest alone.
                       bytes.back() ^= 0xff;
                       platform::engine::RealFileSystem().WriteAtomically(written.Modules[0].File, bytes);
                   },
                   "has the MD5 digest "},
        TamperCase{
            "PackageMissing",
            [](const fs::path&, const ReleaseSummary& written) { fs::remove(written.Modules[1].File); },
            "Game.Main: the package the answer names cannot be read"},
        TamperCase{"AnswerMemberNotADigest",
                   [](const fs::path& folder, const ReleaseSummary&) {
                       // The value has 13 characters with dots and slashes among them, so it fails
                       // both on length and on alphabet. Joined into a package path it would carry
                       // path separators.
                       EditAnswer(folder, [](auto& answer) { answer["asmCore"] = "../../version"; });
                   },
                   "asmCore is not an MD5 digest (32 lower-case hexadecimal digits)"},
        TamperCase{"GameMainServedAsGameCore",
                   [](const fs::path& folder, const ReleaseSummary& written) {
                       // The copied file's name, its bytes and the answer agree on one digest, so
                       // the digest check passes. The mix-up shows only from the module inside the
                       // package.
                       const std::string digest = written.Modules[1].Digest;
                       fs::copy_file(written.Modules[1].File, folder / "content" / "assemblies" /
                                                                  ("asm_Game.Core_" + digest + ".bytes"));
                       EditAnswer(folder, [&](auto& answer) { answer["asmCore"] = digest; });
                   },
                   "holds the module Game.Main, released as Game.Core"},
        TamperCase{"SiblingsAsWritten",
                   [](const fs::path&, const ReleaseSummary& written) {
                       for (const auto& module : written.Modules) {
                           // A failing ASSERT here returns from this lambda, not from the test, so
                           // the verification still runs afterwards.
                           ASSERT_GT(module.SiblingLength, 0u) << module.Name;
                           ASSERT_EQ(fs::file_size(fs::path(module.File.string() + ".zst")),
                                     module.SiblingLength);
                       }
                   },
                   ""},
        TamperCase{"SiblingDamaged",
                   [](const fs::path&, const ReleaseSummary& written) {
                       const fs::path sibling = written.Modules[0].File.string() + ".zst";
                       auto bytes = ReadBytes(sibling);
                       // XOR with a non-zero value is sure to change the byte, and the file's
                       // length stays the same.
                       bytes[bytes.size() / 2] ^= 0x5a;
                       platform::engine::RealFileSystem().WriteAtomically(sibling, bytes);
                   },
                   ".bytes.zst does not decode to its package: "},
        TamperCase{"SiblingOfTheOtherModule",
                   [](const fs::path&, const ReleaseSummary& written) {
                       const fs::path sibling = written.Modules[0].File.string() + ".zst";
                       // copy_file without options fails when the target exists, so the old
                       // sibling has to go first. The new one is an intact .zst, but of the other
                       // module's package.
                       fs::remove(sibling);
                       fs::copy_file(written.Modules[1].File.string() + ".zst", sibling);
                   },
                   ".bytes.zst does not decode to its package"},
        TamperCase{"NotAPackage",
                   [](const fs::path& folder, const ReleaseSummary& written) {
                       // The JSON text takes over the package's name, so its digest is wrong as
                       // well; the row asks for the unpacking problem among those reported.
                       fs::remove(written.Modules[0].File);
                       fs::copy_file(folder / "version.json", written.Modules[0].File);
                   },
                   "does not unpack into a code package: "}),
    [](const testing::TestParamInfo<TamperCase>& info) { return std::string(info.param.Name); });

TEST(HostSymbolsOfThePlayer, CoverTheGameLibrariesAndTheSystemOnes) {
    const HostSymbols& host = PlayerHost();

    EXPECT_EQ(host.Files().front(), fs::weakly_canonical(Player));
    EXPECT_TRUE(host.Loads("libc.so.6"));
    EXPECT_TRUE(host.Exports("malloc"));
    // A mangled name from game::core: the host must not count as exporting it.
    EXPECT_FALSE(host.Exports("_ZN4game4core5GreetERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"));
}

TEST(HostSymbolsOfThePlayer, MissingHostFileIsRefused) {
    const std::vector<fs::path> roots = {"/nonexistent/launcher"};
    EXPECT_THROW(HostSymbols::Read(roots), std::exception);
}

TEST(SystemLibraryFolders, FollowTheLinkerConfigurationsIncludesAndEndWithTheDefaults) {
    testing_support::TemporaryFolder folder;
    const fs::path config = folder.Path() / "ld.so.conf";
    fs::create_directories(folder.Path() / "ld.so.conf.d");
    // Covers a comment line, trailing spaces, a blank line and an include whose relative pattern
    // has to be resolved from the configuration's own folder.
    WriteText(config,
              "# the system's folders\n/opt/first/lib  \ninclude ld.so.conf.d/*.conf\n\n/opt/last/lib\n");
    // A comment after a folder on the same line, then an absolute include that leads back to the
    // file including this one.
    WriteText(folder.Path() / "ld.so.conf.d" / "a.conf",
              "/opt/a/lib # arch\ninclude " + config.string() + "\n");
    WriteText(folder.Path() / "ld.so.conf.d" / "b.conf", "\t/opt/b/lib\n");
    WriteText(folder.Path() / "ld.so.conf.d" / "c.txt", "/opt/not-read\n");

    const auto folders = game::packages::pack::SystemLibraryFolders(config);

    // a.conf includes the configuration again: that cycle ends after a few rounds.
    ASSERT_GE(folders.size(), 6u);
    // The order is that of reading: /opt/first/lib, then the include opens a.conf for /opt/a/lib,
    // whose own include starts the configuration over and gives /opt/first/lib again. Repeats are
    // therefore kept, not merged.
    EXPECT_EQ(folders[0], "/opt/first/lib");
    EXPECT_EQ(folders[1], "/opt/a/lib");
    EXPECT_EQ(folders[2], "/opt/first/lib");
    // Counted from the end, because the number of entries the cycle adds in between is not fixed.
    // Once the outermost a.conf is done, b.conf follows, then the line after the include, then the
    // two defaults.
    EXPECT_EQ(folders[folders.size() - 4], "/opt/b/lib");
    EXPECT_EQ(folders[folders.size() - 3], "/opt/last/lib");
    EXPECT_EQ(folders[folders.size() - 2], "/lib");
    EXPECT_EQ(folders.back(), "/usr/lib");
    // c.txt lies in the included folder but does not match *.conf.
    EXPECT_EQ(std::count(folders.begin(), folders.end(), fs::path("/opt/not-read")), 0);
}

}  // namespace
