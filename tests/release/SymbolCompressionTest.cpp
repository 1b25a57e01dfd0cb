// The packer ships symbol images with plain or compressed debug sections: the example game's debug
// files as the build writes them (compressed), and as an older build wrote them (uncompressed,
// made here with objcopy), go into a release as the same debug files in the form asked, readable
// by readelf as before.
#include <gtest/gtest.h>
#include <stdio.h>

#include <optional>

#include "packages/PackageReader.h"
#include "platform/codeloader/ElfImage.h"
#include "platform/engine/FileSystem.h"
#include "platform/engine/MemoryStream.h"
#include "tests/engine/TestEngine.h"
#include "tests/release/ReleaseFiles.h"
#include "tools/launcher-pack/DebugSections.h"
#include "tools/launcher-pack/Release.h"

namespace {

using namespace release_test;
using game::packages::pack::CompressDebugSections;
using game::packages::pack::DecompressDebugSections;
using game::packages::pack::SymbolSections;
using Bytes = std::vector<std::uint8_t>;

// Returns what the command prints to standard output; commands that also want the error output add
// 2>&1. The exit status is dropped and a failed start gives an empty string, so callers have to
// judge success by the text or by the file produced. The command has finished by the time this
// returns, because pclose waits for it.
std::string Shell(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string output;
    char buffer[4096];
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, read);
    ::pclose(pipe);
    return output;
}

// Every debug section as readelf decodes it (decompressing what is compressed), and the symbols.
std::string DebugDump(const std::filesystem::path& path) {
    // Warnings go into the same text, so comparing two dumps also compares what readelf complains
    // about.
    return Shell("readelf --debug-dump --syms -W '" + path.string() + "' 2>&1");
}

// As hex text the id can be compared, printed in a failure and cut into the path that gdb looks
// up.
std::string BuildIdOf(std::span<const std::uint8_t> image) {
    return platform::codeloader::HexText(platform::codeloader::ReadElfImage(image).BuildId);
}

class SymbolCompression : public testing::Test {
protected:
    // A name may include subfolders; the gdb test creates them before it calls this.
    std::filesystem::path Write(const std::string& name, std::span<const std::uint8_t> bytes) const {
        const auto path = _folder.Path() / name;
        platform::engine::RealFileSystem().WriteAtomically(path, bytes);
        return path;
    }

    // The build's debug file with its sections decompressed again, as objcopy alone made it.
    std::filesystem::path Uncompressed(const std::string& module) const {
        // The path depends on the module alone, so a second call in the same test writes the same
        // file again.
        const auto path = _folder.Path() / (module + ".plain.debug");
        Shell("objcopy --decompress-debug-sections '" + SymbolImage(module).string() + "' '" + path.string() +
              "'");
        return path;
    }

    // GoogleTest builds a new fixture for each test, so tests do not share this folder, while the
    // loops within one test do.
    testing_support::TemporaryFolder _folder;
};

TEST_F(SymbolCompression, UncompressedDebugFileBecomesTheSameDebugFileSmaller) {
    for (const std::string module : {"Game.Core", "Game.Main"}) {
        SCOPED_TRACE(module);
        const auto plainPath = Uncompressed(module);
        const Bytes plain = ReadBytes(plainPath);
        // Shows that objcopy really expanded the sections. Without this, a copy that was still
        // compressed would make the checks below meaningless.
        ASSERT_GT(plain.size(), ReadBytes(SymbolImage(module)).size());

        const Bytes compressed = CompressDebugSections(plain);
        const auto compressedPath = Write(module + ".z.debug", compressed);

        // Less than half the size: a plain file of 1,000,000 bytes has to come out under 500,000.
        EXPECT_LT(compressed.size() * 2, plain.size());
        EXPECT_TRUE(platform::codeloader::ReadElfImage(compressed).IsSeparateDebugFile());
        // Debuggers pair a module with its debug file by this id, so compressing must not change
        // it.
        EXPECT_EQ(BuildIdOf(compressed), BuildIdOf(ReadBytes(ModuleImage(module))));
        const std::string dump = DebugDump(compressedPath);
        // Two failed readelf runs could give equal dumps, so the text must first be seen to hold
        // real debug entries.
        EXPECT_NE(dump.find("DW_TAG_compile_unit"), std::string::npos) << dump.substr(0, 2000);
        EXPECT_EQ(dump, DebugDump(plainPath));
        // With no match grep -c prints 0 and exits with a failure, which Shell ignores, so the
        // printed count decides.
        EXPECT_EQ(Shell("readelf -S -W '" + compressedPath.string() + "' 2>&1 | grep -c 'Warning'"), "0\n");
    }
}

TEST_F(SymbolCompression, DebuggerFindsTheLinesOfTheStrippedModuleThroughTheCompressedImage) {
    if (Shell("command -v gdb").empty()) GTEST_SKIP() << "no debugger on this machine";
    const Bytes compressed = CompressDebugSections(ReadBytes(Uncompressed("Game.Core")));
    const std::string id = BuildIdOf(compressed);
    const auto debugFolder = _folder.Path() / "debug";
    // The layout gdb searches: the first two hex digits name the folder and the rest the file, so
    // the id abcdef is found at .build-id/ab/cdef.debug.
    platform::engine::RealFileSystem().CreateDirectories(debugFolder / ".build-id" / id.substr(0, 2));
    Write("debug/.build-id/" + id.substr(0, 2) + "/" + id.substr(2) + ".debug", compressed);

    // The -iex commands run before gdb loads the module, so the folder is set by the time it looks
    // for the debug file. Skipping init files with -nx and turning debuginfod off keeps the
    // machine's settings and download servers from supplying the lines instead.
    const std::string line =
        Shell("gdb -nx -batch -iex 'set debuginfod enabled off' -iex 'set debug-file-directory " +
              debugFolder.string() + "' -ex 'info line game::core::Hello' '" +
              ModuleImage("Game.Core").string() + "' 2>&1");

    EXPECT_NE(line.find("GameCore.cpp\" starts at address"), std::string::npos) << line;
}

TEST_F(SymbolCompression, WhatNeedsNoCompressionIsKeptByteForByte) {
    // An ELF file begins with the byte 0x7f and the letters ELF, so a run of 0x5a is not one.
    const Bytes notElf(3000, 0x5a);
    // The second case feeds the function its own output: compressing twice must give the same
    // bytes as compressing once.
    const struct {
        const char* Name;
        Bytes Image;
    } cases[] = {
        {"a debug file the build compressed", ReadBytes(SymbolImage("Game.Core"))},
        {"a compressed debug file compressed again",
         CompressDebugSections(ReadBytes(Uncompressed("Game.Main")))},
        {"bytes that are not an ELF file", notElf},
        {"a module image without debug sections", ReadBytes(ModuleImage("Game.Main"))},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Name);
        EXPECT_EQ(CompressDebugSections(entry.Image), entry.Image);
    }
}

TEST_F(SymbolCompression, CompressedDebugFileBecomesTheSameDebugFilePlain) {
    for (const std::string module : {"Game.Core", "Game.Main"}) {
        SCOPED_TRACE(module);
        const Bytes built = ReadBytes(SymbolImage(module));
        const Bytes plain = DecompressDebugSections(built);
        const auto plainPath = Write(module + ".p.debug", plain);

        // As large as objcopy makes it, give or take the padding between sections: where a section
        // starts depends on the lengths of the paths the debug sections before it name, so the two
        // layouts may pad a few bytes differently from one checkout folder to another.
        const auto objcopySize = static_cast<double>(ReadBytes(Uncompressed(module)).size());
        EXPECT_NEAR(static_cast<double>(plain.size()), objcopySize, 256) << "as large as objcopy makes it";
        EXPECT_TRUE(platform::codeloader::ReadElfImage(plain).IsSeparateDebugFile());
        EXPECT_EQ(BuildIdOf(plain), BuildIdOf(ReadBytes(ModuleImage(module))));
        EXPECT_EQ(DebugDump(plainPath), DebugDump(Uncompressed(module)));
        // Counts the debug sections whose flags column in readelf's list is C, for compressed. The
        // result is grep's text, newline included.
        const auto flags = [](const std::filesystem::path& path) {
            return Shell("readelf -S -W '" + path.string() + "' 2>&1 | grep '\\.debug_' | grep -c ' C '");
        };
        EXPECT_EQ(flags(plainPath), "0\n") << "no debug section is left compressed";
        // The same count on the build's own file must not be zero, which proves that the pattern
        // can match and that the zero above means something.
        EXPECT_NE(flags(SymbolImage(module)), "0\n");
        EXPECT_EQ(DecompressDebugSections(plain), plain) << "a plain file is kept byte for byte";
    }
}

// The form a release ships whatever form its debug files come in: plain unless told.
TEST_F(SymbolCompression, ReleaseShipsSymbolImagesInTheFormAsked) {
    const struct {
        const char* Name;
        bool InputPlain;
        // Without a value the request's Symbols stays untouched, so those cases test the default
        // itself.
        std::optional<SymbolSections> Asked;
        bool ShippedPlain;
    } cases[] = {
        {"the build's compressed files, by default", false, std::nullopt, true},
        {"uncompressed files, by default", true, std::nullopt, true},
        {"uncompressed files, asked for zlib", true, SymbolSections::Compressed, false},
        {"the build's compressed files, asked for zlib", false, SymbolSections::Compressed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        game::packages::pack::ReleaseRequest request;
        for (const char* module : {"Game.Core", "Game.Main"})
            request.Modules.push_back(
                {module, ModuleImage(module), c.InputPlain ? Uncompressed(module) : SymbolImage(module)});
        request.MetadataPackage = ShippedMetadata;
        // All four cases write to this one folder, so each release after the first goes over the
        // one before it.
        request.Folder = _folder.Path() / "release";
        request.Host = {Player};
        if (c.Asked) request.Symbols = *c.Asked;

        const auto summary = game::packages::pack::WriteRelease(request);

        // One index serves both lists, so the summary has to name the modules in the order of the
        // request.
        for (std::size_t i = 0; i < summary.Modules.size(); ++i) {
            SCOPED_TRACE(summary.Modules[i].Name);
            platform::engine::MemoryStream packed;
            packed.Write(ReadBytes(summary.Modules[i].File));
            platform::engine::MemoryStream unpacked;
            game::packages::Decompress(packed, unpacked);
            // Back to the first byte, so that the package is read from its start and not from
            // where the unpacked bytes ended.
            unpacked.SetPosition(0);
            const auto images = game::packages::ReadCodePackageImages(unpacked);
            const Bytes given = ReadBytes(request.Modules[i].SymbolImage);
            // A file already in the form asked comes back unchanged from these functions, so in
            // those cases the release must ship exactly the bytes it was given.
            const Bytes expected =
                c.ShippedPlain ? DecompressDebugSections(given) : CompressDebugSections(given);
            // Compared inside EXPECT_TRUE, so that a mismatch does not print the contents of two
            // whole images.
            EXPECT_TRUE(Bytes(images.SymbolImage.begin(), images.SymbolImage.end()) == expected);
            EXPECT_EQ(BuildIdOf(images.SymbolImage), BuildIdOf(images.ModuleImage));
        }
    }
}

}  // namespace
