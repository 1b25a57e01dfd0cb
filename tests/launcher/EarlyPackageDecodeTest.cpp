// The cached packages' decode ahead of the version answer, with real files in a temporary sandbox
// folder and the real code loader's memory files: the file the answer names is handed over
// verified, once; anything else is never offered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/EarlyPackageDecode.h"
#include "packages/Md5Digest.h"
#include "packages/PackageWriter.h"
#include "platform/codeloader/SharedObjectLoader.h"
#include "platform/engine/FileSystem.h"
#include "tests/engine/TestEngine.h"

namespace {

using game::launcher::EarlyPackageDecode;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Bytes that pack to many chunks and take the decode a moment, so that Take meets it in flight.
Bytes Image(std::size_t length, std::uint8_t seed) {
    Bytes image(length);
    // The sequence depends only on the seed, so a test can rebuild or compare an image exactly.
    // Seed 1 starts the state at 2, the first step makes it 2207042835, and the first byte is
    // 33676 % 7 = 6.
    std::uint32_t state = seed + 1u;
    for (auto& byte : image) {
        state = state * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after short cycles, so the byte comes from
        // bit 16 upwards. The remainder keeps values within 0 to 6, which leaves the image
        // compressible without being constant.
        byte = static_cast<std::uint8_t>((state >> 16) % 7);
    }
    return image;
}

Bytes Packed(const Bytes& moduleImage, const Bytes& symbolImage) {
    return game::packages::PackContainer(game::packages::LayoutCodePackage(moduleImage, symbolImage));
}

void Write(const fs::path& path, const Bytes& bytes) {
    // The stream closes when the function returns, so the bytes are written out before a decode
    // opens the file.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// std::span has no equality operator, so the bytes are copied into a vector to compare them with
// the expected image.
Bytes Span(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

class EarlyDecode : public testing::Test {
public:
    // Caches `packed` as the module's file under the digest `name` gives it, or under its own.
    std::string Cache(const std::string& module, const Bytes& packed, std::string digest = {}) {
        // The digest covers the packed container, not the images inside it. Passing another digest
        // makes a file whose name and content disagree.
        if (digest.empty()) digest = game::packages::Md5Hex(packed);
        const std::string path = Folder() + "/" + module + "_" + digest + ".bytes";
        Write(path, packed);
        return path;
    }
    std::string Folder() const { return _folder.Path().string(); }
    std::unique_ptr<EarlyPackageDecode> Decode() {
        // The decode receives the folder and the module names but no file path, so a test fills
        // the folder first and names the wanted file only in Take.
        return std::make_unique<EarlyPackageDecode>(platform::engine::RealFileSystem(), _loader, Folder(),
                                                    std::vector<std::string>{"Game.Core", "Game.Main"});
    }

    // A decode held in a test body is destroyed before these members, so the folder and the loader
    // outlive it.
    testing_support::TemporaryFolder _folder;
    platform::codeloader::SharedObjectLoader _loader{platform::codeloader::SharedObjectLoaderOptions{"", ""}};
};

TEST_F(EarlyDecode, HandsOverTheVerifiedImagesOfTheNamedFilesOnce) {
    // The four images use different seeds and lengths, so a mix-up between modules, or between
    // module and symbol bytes, fails the comparisons below.
    const Bytes coreImage = Image(24 << 20, 1), coreSymbols = Image(4096, 2);
    const Bytes mainImage = Image(3 << 20, 3), mainSymbols = Image(512, 4);
    const std::string core = Cache("Game.Core", Packed(coreImage, coreSymbols));
    const std::string main = Cache("Game.Main", Packed(mainImage, mainSymbols));
    auto decode = Decode();

    auto corePackage = decode->Take("Game.Core", core);
    auto mainPackage = decode->Take("Game.Main", main);

    ASSERT_TRUE(corePackage.has_value());
    EXPECT_TRUE(Span(corePackage->ModuleImage->Bytes()) == coreImage);
    EXPECT_TRUE(Span(corePackage->Unpacked.SymbolImage()) == coreSymbols);
    ASSERT_TRUE(mainPackage.has_value());
    EXPECT_TRUE(Span(mainPackage->ModuleImage->Bytes()) == mainImage);
    EXPECT_TRUE(Span(mainPackage->Unpacked.SymbolImage()) == mainSymbols);
    // The file is still in the folder under the same name, so an empty result here comes from the
    // earlier Take.
    EXPECT_FALSE(decode->Take("Game.Core", core).has_value()) << "handed over twice";
}

TEST_F(EarlyDecode, OffersNothingButAVerifiedFileOfTheNameAsked) {
    struct Case {
        const char* Name;
        // Fills the folder; returns the path the fetch asks for.
        std::string (*Prepare)(EarlyDecode& test, const Bytes& packed);
    };
    const Case cases[] = {
        {"the answer names another digest",
         [](EarlyDecode& test, const Bytes& packed) {
             // The cached file is intact under its own digest; only the path asked for differs.
             test.Cache("Game.Main", packed);
             return test.Folder() + "/Game.Main_" + std::string(32, 'a') + ".bytes";
         }},
        {"the file's bytes differ from its name's digest",
         [](EarlyDecode& test, const Bytes& packed) {
             Bytes changed = packed;
             // One flipped bit keeps the length, and the name still carries the digest of the
             // unchanged bytes.
             changed[changed.size() / 2] ^= 0x01;
             return test.Cache("Game.Main", changed, game::packages::Md5Hex(packed));
         }},
        {"the file is cut short",
         [](EarlyDecode& test, const Bytes& packed) {
             return test.Cache("Game.Main", Bytes(packed.begin(), packed.begin() + packed.size() / 2),
                               game::packages::Md5Hex(packed));
         }},
        {"the module has two cache files",
         [](EarlyDecode& test, const Bytes& packed) {
             // This small package is valid too, but its different content gives it a second file
             // name. The path returned is that of the intact large package, and even that must not
             // be offered.
             test.Cache("Game.Main", Packed(Image(1000, 9), {}));
             return test.Cache("Game.Main", packed);
         }},
    };
    const Bytes packed = Packed(Image(2 << 20, 5), Image(100, 6));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share the fixture's folder. A file left by an earlier case would give the
        // module two cache files, and a later case could then pass for that reason instead of its
        // own.
        for (const auto& entry : fs::directory_iterator(_folder.Path())) fs::remove(entry.path());
        const std::string asked = c.Prepare(*this, packed);
        auto decode = Decode();
        EXPECT_FALSE(decode->Take("Game.Main", asked).has_value());
        // No case caches a file for this module, so this covers a name with nothing to decode.
        EXPECT_FALSE(decode->Take("Game.Core", Folder() + "/Game.Core_" + std::string(32, 'b') + ".bytes"));
    }
}

}  // namespace
