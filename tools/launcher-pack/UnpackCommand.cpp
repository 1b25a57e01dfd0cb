// launcher-pack unpack PACKAGE -o FILE: the unpacked data of a package, exactly as the launcher
// unpacks it, in bounded memory: the package is mapped and its pages dropped once decoded, and the
// unpacked data goes out through one buffer, so a package of any size needs a few MiB. The output
// is put in place whole but not synced: it is a diagnostic copy, never part of a release.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "packages/ChunkReader.h"
#include "packages/PackageErrors.h"
#include "packages/PackageFormat.h"
#include "tools/launcher-pack/InputFile.h"
#include "tools/launcher-pack/OutputFile.h"
#include "tools/launcher-pack/Subcommands.h"

namespace game::packages::pack {

namespace {

// What the unpacked data goes out through; a chunk the writer made at its default size fits.
constexpr std::size_t OutputBufferSize = DefaultBlockSize;
// How much decoded input is let go of at a time.
constexpr std::size_t DropStep = std::size_t{8} << 20;

struct UnpackArguments {
    std::string PackagePath;
    std::string Output;
};

// Gives the pages of a mapped input back once they are decoded; they stay in the page cache, but
// no longer count towards this process.
class DecodedPages {
public:
    explicit DecodedPages(std::span<const std::uint8_t> mapped) : _mapped(mapped) {}

    void DropBefore(std::size_t offset) {
        const std::size_t end = offset / PageSize() * PageSize();
        if (end < _dropped + DropStep) return;
        ::madvise(const_cast<std::uint8_t*>(_mapped.data()) + _dropped, end - _dropped, MADV_DONTNEED);
        _dropped = end;
    }

private:
    static std::size_t PageSize() {
        static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        return size;
    }

    std::span<const std::uint8_t> _mapped;
    std::size_t _dropped = 0;
};

// Decodes the container (size prefix and chunk stream) into `output`; returns the unpacked length.
std::size_t UnpackInto(std::span<const std::uint8_t> packed, OutputFile& output) {
    if (packed.size() < SizePrefixLength) throw EndOfStreamError();
    ChunkReader reader(packed.subspan(SizePrefixLength));
    DecodedPages pages(packed);
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(OutputBufferSize);
    std::size_t unpacked = 0;
    while (const std::size_t got = reader.Read({buffer.get(), OutputBufferSize})) {
        output.Write({buffer.get(), got});
        unpacked += got;
        pages.DropBefore(SizePrefixLength + reader.Consumed());
    }
    return unpacked;
}

void Unpack(const UnpackArguments& arguments) {
    const platform::engine::FileMapping input = MapInputFile(arguments.PackagePath);
    OutputFile output(arguments.Output);
    std::size_t unpacked = 0;
    try {
        unpacked = UnpackInto(input.Bytes(), output);
    } catch (const std::exception& error) {
        throw std::runtime_error(arguments.PackagePath + ": " + error.what());
    }
    // A diagnostic copy of what the package holds: no sync, so that it costs what decoding costs.
    output.Commit(OutputFile::Keeping::ThroughProcessCrash);
    std::printf("%s: %zu bytes unpacked from %zu\n", arguments.Output.c_str(), unpacked,
                input.Bytes().size());
}

}  // namespace

void AddUnpackCommand(CLI::App& app) {
    auto arguments = std::make_shared<UnpackArguments>();
    CLI::App* command = app.add_subcommand("unpack", "Unpack a package into a file");
    command->add_option("package", arguments->PackagePath, "Package file")
        ->required()
        ->check(CLI::ExistingFile);
    command->add_option("-o,--output", arguments->Output, "File to write the unpacked data to")->required();
    command->callback([arguments] { Unpack(*arguments); });
}

}  // namespace game::packages::pack
