// PackSettings: the options every packing subcommand shares (block size, encoder) and the progress
// line it shows on stderr while it works.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "packages/PackageWriter.h"

namespace game::packages::pack {

struct PackSettings {
    std::uint64_t BlockSize = DefaultBlockSize;
    bool HighCompression = false;
    std::string Output;
};

// Adds --block-size and --hc to `command`.
void AddEncoderOptions(CLI::App& command, PackSettings& settings);

// Adds the encoder options and the required -o/--output (the package file) to `command`.
void AddPackOptions(CLI::App& command, PackSettings& settings);

// Packs `unpacked` as the settings say (the output is not used), with a progress line under
// `label` for long work. On success returns the packed container; throws what PackContainer
// throws.
std::vector<std::uint8_t> PackWithProgress(std::span<const std::uint8_t> unpacked,
                                           const PackSettings& settings, const std::string& label);

// The unpacked-to-packed ratio, 0 for nothing packed.
double PackRatio(std::size_t unpacked, std::size_t packed);

// Packs `unpacked`, writes the package to the output file (complete or not at all) and prints a
// one-line summary on stdout.
void PackToFile(std::span<const std::uint8_t> unpacked, const PackSettings& settings);

}  // namespace game::packages::pack
