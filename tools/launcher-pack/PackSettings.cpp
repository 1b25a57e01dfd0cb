#include "tools/launcher-pack/PackSettings.h"

#include <cstdio>

#include "platform/engine/FileSystem.h"
#include "tools/launcher-pack/ProgressLine.h"

namespace game::launcher::pack {

void AddPackOptions(CLI::App& command, PackSettings& settings) {
    command.add_option("-o,--output", settings.Output, "Package file to write")->required();
    command.add_option("--block-size", settings.BlockSize, "Unpacked bytes per chunk (e.g. 65536, 256k, 1m)")
        ->transform(CLI::AsSizeValue(false))
        ->capture_default_str();
    command.add_flag("--hc", settings.HighCompression, "Use the high-compression encoder (slower to pack)");
}

void PackToFile(std::span<const std::uint8_t> unpacked, const PackSettings& settings) {
    std::vector<std::uint8_t> packed;
    {
        ProgressLine progress("packing", unpacked.size());
        PackOptions options;
        options.BlockSize = static_cast<std::size_t>(settings.BlockSize);
        options.Encoder = settings.HighCompression ? Lz4Encoder::HighCompression : Lz4Encoder::Fast;
        options.Progress = [&](std::size_t done, std::size_t) { progress.Update(done); };
        packed = PackContainer(unpacked, options);
    }
    platform::engine::RealFileSystem().WriteAtomically(settings.Output, packed);
    const double ratio =
        packed.empty() ? 0 : static_cast<double>(unpacked.size()) / static_cast<double>(packed.size());
    std::printf("%s: %zu bytes packed from %zu (%.2f:1)\n", settings.Output.c_str(), packed.size(),
                unpacked.size(), ratio);
}

}  // namespace game::launcher::pack
