// Package patches: the target comes back exact to the byte from its reference, a patch of a small
// change is small, the file decodes with the stock zstd tool, and every damaged, foreign or
// oversized patch is refused before it yields a byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "packages/PackagePatch.h"
#include "packages/PackageWriter.h"

namespace game::packages {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t Cap = std::size_t{64} << 20;

// Code-like bytes: a vocabulary of 64-byte "functions" drawn at random, so that a package
// compresses somewhat and a change of one function moves what follows, as a rebuild does.
Bytes CodeLike(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<Bytes> functions(256, Bytes(64));
    for (auto& function : functions) {
        for (auto& byte : function) byte = static_cast<std::uint8_t>(random() % 40);
    }
    Bytes data;
    while (data.size() < size) {
        const auto& function = functions[random() % functions.size()];
        data.insert(data.end(), function.begin(), function.end());
    }
    data.resize(size);
    return data;
}

// The same code with `count` functions rewritten (one byte in four changed) and 100 bytes inserted
// in the middle, packed as the packer packs it.
Bytes Changed(const Bytes& code, int count, unsigned seed) {
    Bytes changed = code;
    std::mt19937 random(seed);
    for (int i = 0; i < count; ++i) {
        const std::size_t at = random() % (changed.size() - 64);
        for (std::size_t k = 0; k < 64; k += 4) changed[at + k] ^= 0x5A;
    }
    changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(changed.size() / 2), 100, 0x11);
    return changed;
}

TEST(PackagePatch, TargetsComeBackExactFromTheirReferences) {
    const Bytes code = CodeLike(300'000, 1);
    const struct Case {
        const char* Name;
        Bytes Reference;
        Bytes Target;
    } cases[] = {
        {"a one-function change of a package", PackContainer(code), PackContainer(Changed(code, 1, 2))},
        {"the same package", PackContainer(code), PackContainer(code)},
        {"an unrelated package", PackContainer(CodeLike(50'000, 3)), PackContainer(code)},
        {"an empty reference", Bytes{}, PackContainer(code)},
        {"an empty target", PackContainer(code), Bytes{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Bytes patch = MakePatch(c.Reference, c.Target);
        const PatchHeader header = ReadPatchHeader(patch);
        EXPECT_EQ(header.ReferenceDigest, ComputeMd5(c.Reference));
        EXPECT_EQ(header.TargetDigest, ComputeMd5(c.Target));
        EXPECT_EQ(header.TargetLength, c.Target.size());
        EXPECT_EQ(ApplyPatch(c.Reference, patch, Cap), c.Target);
        const AppliedPatch applied = ApplyPatchDigesting(c.Reference, ComputeMd5(c.Reference), patch, Cap);
        EXPECT_EQ(applied.Bytes, c.Target);
        EXPECT_EQ(applied.Digest, ComputeMd5(c.Target)) << "the digest follows the decoder to the end";
    }
}

TEST(PackagePatch, APatchOfASmallChangeIsAFractionOfThePackage) {
    // One per cent of a 4 MB package's functions rewritten: the patch must find the rest in the
    // reference, or it would be as large as the package (its LZ4 chunks hardly compress again).
    // Each change also moves the LZ4 matches around it, hence more than 1% of the package.
    const Bytes code = CodeLike(4'000'000, 4);
    const Bytes reference = PackContainer(code);
    const Bytes target = PackContainer(Changed(code, 4'000'000 / 100 / 64, 5));
    const Bytes patch = MakePatch(reference, target, 9);
    EXPECT_LT(patch.size() * 4, target.size()) << patch.size() << " bytes of patch for " << target.size();
    const AppliedPatch applied = ApplyPatchDigesting(reference, ComputeMd5(reference), patch, Cap);
    EXPECT_EQ(applied.Bytes, target);
    EXPECT_EQ(applied.Digest, ComputeMd5(target));
}

std::string WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

TEST(PackagePatch, TheStockZstdToolDecodesAPatchGivenItsReference) {
    const auto folder = std::filesystem::temp_directory_path() / ("patch-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const Bytes code = CodeLike(200'000, 6);
    const Bytes reference = PackContainer(code);
    const Bytes target = PackContainer(Changed(code, 2, 7));
    const auto referencePath = WriteFile(folder / "old.bytes", reference);
    const auto patchPath = WriteFile(folder / "new.patch", MakePatch(reference, target));
    const auto outPath = (folder / "new.bytes").string();
    const std::string command =
        "zstd -q -d --long=31 --patch-from='" + referencePath + "' -o '" + outPath + "' '" + patchPath + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream out(outPath, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(out), {}), target);
    std::filesystem::remove_all(folder);
}

TEST(PackagePatch, DamagedForeignAndOversizedPatchesAreRefused) {
    const Bytes code = CodeLike(100'000, 8);
    const Bytes reference = PackContainer(code);
    const Bytes target = PackContainer(Changed(code, 3, 9));
    const Bytes patch = MakePatch(reference, target);
    Bytes otherReference = reference;
    otherReference[otherReference.size() / 2] ^= 1;
    const struct Case {
        const char* Name;
        std::function<void(Bytes& reference, Bytes& patch, std::size_t& cap)> Damage;
        const char* Text;
    } cases[] = {
        {"an empty file", [](Bytes&, Bytes& p, std::size_t&) { p.clear(); }, "header is missing"},
        {"a plain zstd frame", [](Bytes&, Bytes& p, std::size_t&) { p.erase(p.begin(), p.begin() + 48); },
         "header is missing"},
        {"another reference", [&](Bytes& r, Bytes&, std::size_t&) { r = otherReference; }, "another package"},
        {"a target above the cap", [&](Bytes&, Bytes&, std::size_t& cap) { cap = target.size() - 1; },
         "above the cap"},
        {"a header that understates the target", [](Bytes&, Bytes& p, std::size_t&) { p[8 + 32] ^= 1; },
         "disagrees"},
        {"a cut after the header", [](Bytes&, Bytes& p, std::size_t&) { p.resize(PatchHeaderLength + 2); },
         "frame header is damaged"},
        {"a cut in the frame", [](Bytes&, Bytes& p, std::size_t&) { p.resize(p.size() - 5); }, "cut short"},
        {"a flipped byte in the frame", [](Bytes&, Bytes& p, std::size_t&) { p[p.size() - 20] ^= 0x40; },
         "damaged"},
        {"a second frame behind it",
         [&](Bytes&, Bytes& p, std::size_t&) { p.insert(p.end(), patch.begin() + 48, patch.end()); },
         "bytes follow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes r = reference;
        Bytes p = patch;
        std::size_t cap = Cap;
        c.Damage(r, p, cap);
        try {
            ApplyPatch(r, p, cap);
            ADD_FAILURE() << "accepted";
        } catch (const PatchError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Text), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace game::packages
