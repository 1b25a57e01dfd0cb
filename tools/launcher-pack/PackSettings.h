// PackSettings: the options the subcommands share (block size, encoder; the host a release binds
// against) and the progress line a packing subcommand shows on stderr while it works.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "packages/PackageWriter.h"
#include "tools/launcher-pack/DebugSections.h"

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

// Adds --symbols (plain or zlib: the form of the symbol images' debug sections) to `command`.
void AddSymbolsOption(CLI::App& command, SymbolSections& symbols);

// Adds --host (repeatable) to `command`: the player executable or the host libraries whose
// exported symbols the modules bind against.
void AddHostOption(CLI::App& command, std::vector<std::string>& host);

// The host files given, or else the player (`launcher`) beside this tool, as the build puts them.
// Throws std::invalid_argument when none is given and there is no player beside the tool.
std::vector<std::filesystem::path> HostRoots(const std::vector<std::string>& given);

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
