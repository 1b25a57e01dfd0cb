/*
 * Holds the options that packing commands share and the steps that act on them. The Add functions
 * bind options to the caller's variables by reference, so these must still exist when the command
 * line is parsed. The filled PackSettings then goes to PackWithProgress, which returns the package
 * in memory, or to PackToFile, which also writes it.
 */
#include "tools/launcher-pack/PackSettings.h"

#include <cstdio>
#include <map>
#include <stdexcept>

#include "platform/engine/FileSystem.h"
#include "tools/console/ProgressLine.h"

namespace game::packages::pack {

void AddEncoderOptions(CLI::App& command, PackSettings& settings) {
    // Suffixes count in powers of 1024, so 256k becomes 262144.
    command.add_option("--block-size", settings.BlockSize, "Unpacked bytes per chunk (e.g. 65536, 256k, 1m)")
        ->transform(CLI::AsSizeValue(false))
        ->capture_default_str();
    command.add_flag("--hc", settings.HighCompression, "Use the high-compression encoder (slower to pack)");
}

void AddPackOptions(CLI::App& command, PackSettings& settings) {
    command.add_option("-o,--output", settings.Output, "Package file to write")->required();
    AddEncoderOptions(command, settings);
}

void AddSymbolsOption(CLI::App& command, SymbolSections& symbols) {
    const std::map<std::string, SymbolSections> forms{{"plain", SymbolSections::Plain},
                                                      {"zlib", SymbolSections::Compressed}};
    // The default text is for the help only; the value without the option is whatever the caller
    // put in symbols.
    command
        .add_option("--symbols", symbols,
                    "The symbol images' debug sections: plain (patches well) or zlib (smaller packages)")
        ->transform(CLI::CheckedTransformer(forms, CLI::ignore_case))
        ->default_str("plain");
}

void AddHostOption(CLI::App& command, std::vector<std::string>& host) {
    command.add_option("--host", host,
                       "The player executable or a host library the modules bind against, with every "
                       "library it needs (repeatable; default: the launcher beside this tool)");
}

// Roots given by the user are returned as they are, without looking at the disk, and replace the
// default entirely.
std::vector<std::filesystem::path> HostRoots(const std::vector<std::string>& given) {
    if (!given.empty()) return {given.begin(), given.end()};
    std::error_code error;
    // The link names the running tool itself, so a tool at /opt/pack/launcher-pack looks for
    // /opt/pack/launcher, whatever the working directory.
    const auto player = std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "launcher";
    if (error || !std::filesystem::is_regular_file(player, error)) {
        throw std::invalid_argument("no --host given and no player beside this tool (" + player.string() +
                                    "): give the player or its host libraries with --host");
    }
    return {player};
}

std::vector<std::uint8_t> PackWithProgress(std::span<const std::uint8_t> unpacked,
                                           const PackSettings& settings, const std::string& label) {
    // Packing a few MiB takes no time worth showing.
    tools::console::ProgressLine progress(label, unpacked.size(), {.LeastWork = std::uint64_t{16} << 20});
    PackOptions options;
    options.BlockSize = static_cast<std::size_t>(settings.BlockSize);
    options.Encoder = settings.HighCompression ? Lz4Encoder::HighCompression : Lz4Encoder::Fast;
    // Captures the progress line by reference, which works because packing ends before this
    // function returns.
    options.Progress = [&](std::size_t done, std::size_t) { progress.Update(done); };
    return PackContainer(unpacked, options);
}

double PackRatio(std::size_t unpacked, std::size_t packed) {
    return packed == 0 ? 0 : static_cast<double>(unpacked) / static_cast<double>(packed);
}

// The package is complete in memory before the output is touched, so a failure while packing
// leaves an existing file as it was.
void PackToFile(std::span<const std::uint8_t> unpacked, const PackSettings& settings) {
    const std::vector<std::uint8_t> packed = PackWithProgress(unpacked, settings, "packing");
    platform::engine::RealFileSystem().WriteAtomically(settings.Output, packed);
    std::printf("%s: %zu bytes packed from %zu (%.2f:1)\n", settings.Output.c_str(), packed.size(),
                unpacked.size(), PackRatio(unpacked.size(), packed.size()));
}

}  // namespace game::packages::pack
