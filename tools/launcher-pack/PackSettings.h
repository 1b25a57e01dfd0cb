// PackSettings: the options every packing subcommand shares (block size, encoder) and the progress
// line it shows on stderr while it works.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <span>
#include <string>

#include "packages/PackageWriter.h"

namespace game::launcher::pack {

struct PackSettings {
    std::uint64_t BlockSize = DefaultBlockSize;
    bool HighCompression = false;
    std::string Output;
};

// Adds --block-size, --hc and the required -o/--output to `command`.
void AddPackOptions(CLI::App& command, PackSettings& settings);

// Packs `unpacked` as the settings say, with a progress line for long work, writes the package
// to the output file (complete or not at all) and prints a one-line summary on stdout.
void PackToFile(std::span<const std::uint8_t> unpacked, const PackSettings& settings);

}  // namespace game::launcher::pack
