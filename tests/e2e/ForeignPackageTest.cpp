// Code packages that another packer wrote, one that never stores a chunk: every chunk is an LZ4
// block made by liblz4, also where the bytes do not compress (that packer ships the release's
// symbol images with zlib-compressed debug sections), so those blocks are longer than the bytes
// they decode to. `launcher-pack unpack` gives back exactly what that packer packed, and the real
// player launches from them against the dev server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "packages/Md5Digest.h"
#include "packages/PackageReader.h"
#include "packages/PackageWriter.h"
#include "tests/e2e/PlayerProcess.h"
#include "tests/engine/ServerOverride.h"
#include "tests/engine/TestEngine.h"
#include "tests/packages/ChunkBytes.h"
#include "tools/launcher-devserver/DevServer.h"
#include "tools/launcher-pack/DebugSections.h"

namespace {

using e2e_support::PlayerRun;
using game::packages::fixtures::Bytes;

const std::filesystem::path BuiltRelease = LAUNCHER_RELEASE_DIR;
// Small chunks, so that many of them lie wholly inside compressed debug sections.
constexpr std::size_t ForeignBlockSize = 4096;

Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Transcript(const PlayerRun& run) {
    std::string text;
    for (const std::string& line : run.Output) text += line + "\n";
    return text;
}

Bytes Unpacked(const Bytes& packed) {
    auto input = game::packages::fixtures::StreamOf(packed);
    platform::engine::MemoryStream output;
    game::packages::Decompress(input, output);
    return game::packages::fixtures::ContentOf(output);
}

// The release's unpacked package with its symbol image's debug sections compressed.
Bytes WithCompressedSymbols(const Bytes& unpacked) {
    auto stream = game::packages::fixtures::StreamOf(unpacked);
    const auto images = game::packages::ReadCodePackageImages(stream);
    return game::packages::LayoutCodePackage(images.ModuleImage,
                                             game::packages::pack::CompressDebugSections(images.SymbolImage));
}

// The chunks the other packer writes for `unpacked` whose block is longer than their bytes.
std::size_t LongerBlocks(std::span<const std::uint8_t> unpacked) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < unpacked.size(); at += ForeignBlockSize) {
        const auto piece = unpacked.subspan(at, std::min(ForeignBlockSize, unpacked.size() - at));
        if (game::packages::fixtures::Lz4Block(piece).size() > piece.size()) ++count;
    }
    return count;
}

class ForeignPackage : public testing::Test {
protected:
    ForeignPackage() : _server(ServerOptions(_folder.Path() / "release")) {
        testing_support::WriteServerOverride(_folder.Path(), _server.BaseUrl(), _server.TrustPem());
    }

    // The built release with each package packed again by the other packer, its answer naming them.
    tools::devserver::DevServerOptions ServerOptions(const std::filesystem::path& release) {
        std::filesystem::copy(BuiltRelease, release, std::filesystem::copy_options::recursive);
        auto answer = nlohmann::json::parse(std::ifstream(release / "version.json"));
        for (const auto& [module, member] : {std::pair{"Game.Core", "asmCore"}, {"Game.Main", "asmMain"}}) {
            const auto name = [&](const std::string& digest) {
                return release / "content" / "assemblies" /
                       ("asm_" + std::string(module) + "_" + digest + ".bytes");
            };
            const Bytes own = ReadBytes(name(answer.at(member)));
            _unpacked.push_back(WithCompressedSymbols(Unpacked(own)));
            _foreign.push_back(
                game::packages::fixtures::PackedWithoutStoredChunks(_unpacked.back(), ForeignBlockSize));
            answer[member] = game::packages::Md5Hex(_foreign.back());
            WriteBytes(name(answer.at(member)), _foreign.back());
        }
        std::ofstream(release / "version.json", std::ios::trunc) << answer.dump();
        tools::devserver::DevServerOptions options;
        options.ReleaseFolder = release;
        return options;
    }

    testing_support::TemporaryFolder _folder;
    std::vector<Bytes> _unpacked;  // Game.Core's, then Game.Main's
    std::vector<Bytes> _foreign;
    tools::devserver::DevServer _server;
};

TEST_F(ForeignPackage, EveryChunkCompressedWhateverItsRatioUnpacksAndLaunches) {
    for (std::size_t i = 0; i < _foreign.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "Game.Core" : "Game.Main");
        ASSERT_GT(LongerBlocks(_unpacked[i]), 0u) << "the fixture holds no block longer than its bytes";
        const auto packed = _folder.Path() / ("foreign" + std::to_string(i) + ".bytes");
        const auto output = _folder.Path() / ("unpacked" + std::to_string(i));
        WriteBytes(packed, _foreign[i]);
        const auto unpack =
            e2e_support::RunProgram(LAUNCHER_PACK, {"unpack", packed.string(), "-o", output.string()},
                                    _folder.Path() / ("unpack" + std::to_string(i) + ".out"));
        EXPECT_EQ(unpack.ExitStatus, 0) << Transcript(unpack);
        EXPECT_TRUE(ReadBytes(output) == _unpacked[i]) << "the unpacked data differs from what was packed";
    }

    // Cold: downloaded, verified and unpacked; warm: the cache files mapped, digested and unpacked.
    for (const char* run : {"cold", "warm"}) {
        SCOPED_TRACE(run);
        const auto launch = e2e_support::RunPlayer(
            {"--app", LAUNCHER_APP_DIR, "--platform", "android", "--headless", "--exit-on-launch",
             "--settings-override", (_folder.Path() / "override.json").string(), "--sandbox",
             (_folder.Path() / "sandbox").string(), "--virtual-step-ms", "50", "--frames", "3000"},
            _folder.Path() / (std::string(run) + ".out"));
        EXPECT_EQ(launch.ExitStatus, 0) << Transcript(launch);
        EXPECT_TRUE(launch.HasLineStartingWith("info [Game.Main] StartGame")) << Transcript(launch);
        EXPECT_EQ(_server.RequestCount("/assemblies/"), 2u) << Transcript(launch);
    }
}

}  // namespace
