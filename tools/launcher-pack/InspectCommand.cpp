// launcher-pack inspect PACKAGE: the package's chunks with their flags, lengths and ratios, each
// chunk decoded to prove it sound, and optionally the images of its unpacked layout with the share
// of the package's bytes each image accounts for.
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "packages/ChunkParser.h"
#include "packages/Md5Digest.h"
#include "packages/PackageErrors.h"
#include "packages/PackageFormat.h"
#include "packages/PackageReader.h"
#include "platform/engine/FileSystem.h"
#include "tools/launcher-pack/InputFile.h"
#include "tools/launcher-pack/Subcommands.h"

namespace game::packages::pack {

namespace {

using platform::engine::MemoryStream;

struct InspectArguments {
    std::string PackagePath;
    std::string Layout;
};

// Where a chunk's bytes land in the unpacked layout, and what it costs in the package.
struct ChunkExtent {
    std::size_t UnpackedOffset;
    std::size_t UnpackedLength;
    std::size_t PackedLength;  // header and payload
};

struct ChunkTotals {
    std::size_t Chunks = 0;
    std::size_t Compressed = 0;
    std::size_t Empty = 0;
    std::size_t Unpacked = 0;
    std::vector<ChunkExtent> Extents;
};

const char* Encoding(const Chunk& chunk) {
    const bool high = (chunk.Flags & HighCompressionChunkFlag) != 0;
    if (chunk.IsCompressed()) return high ? "lz4-hc" : "lz4";
    return high ? "stored (hc)" : "stored";
}

double Ratio(std::size_t unpacked, std::size_t packed) {
    return packed == 0 ? 0.0 : static_cast<double>(unpacked) / static_cast<double>(packed);
}

ChunkTotals PrintChunks(const std::string& path, std::span<const std::uint8_t> stream) {
    std::printf("%6s %12s %6s %-12s %12s %12s %8s\n", "chunk", "offset", "flags", "encoding", "unpacked",
                "payload", "ratio");
    ChunkParser parser(stream);
    ChunkTotals totals;
    std::vector<std::uint8_t> scratch;
    try {
        while (const std::optional<Chunk> chunk = parser.Next()) {
            scratch.resize(chunk->UnpackedLength);
            DecodeChunk(*chunk, scratch);
            std::printf("%6zu %12zu %6u %-12s %12zu %12zu %8.2f\n", totals.Chunks,
                        SizePrefixLength + chunk->Offset, chunk->Flags, Encoding(*chunk),
                        chunk->UnpackedLength, chunk->Payload.size(),
                        Ratio(chunk->UnpackedLength, chunk->Payload.size()));
            ++totals.Chunks;
            totals.Compressed += chunk->IsCompressed() ? 1 : 0;
            totals.Empty += chunk->UnpackedLength == 0 ? 1 : 0;
            const auto payloadEnd =
                static_cast<std::size_t>(chunk->Payload.data() - stream.data()) + chunk->Payload.size();
            totals.Extents.push_back({totals.Unpacked, chunk->UnpackedLength, payloadEnd - chunk->Offset});
            totals.Unpacked += chunk->UnpackedLength;
        }
    } catch (const std::exception& error) {
        throw std::runtime_error(path + ", chunk " + std::to_string(totals.Chunks) + ": " + error.what());
    }
    return totals;
}

// The package bytes that carry [offset, offset + length) of the unpacked layout: each chunk counts
// with the share of its unpacked bytes that fall inside, so the images' parts add up to the chunks.
double PackedShare(const std::vector<ChunkExtent>& extents, std::size_t offset, std::size_t length) {
    double share = 0;
    for (const ChunkExtent& chunk : extents) {
        const std::size_t start = std::max(offset, chunk.UnpackedOffset);
        const std::size_t end = std::min(offset + length, chunk.UnpackedOffset + chunk.UnpackedLength);
        if (start < end)
            share += static_cast<double>(chunk.PackedLength) * static_cast<double>(end - start) /
                     static_cast<double>(chunk.UnpackedLength);
    }
    return share;
}

void PrintImage(const char* subject, std::span<const std::uint8_t> image, std::size_t offset,
                const ChunkTotals& totals, std::size_t packageLength) {
    const double packed = PackedShare(totals.Extents, offset, image.size());
    std::printf("%s: %zu bytes, %.0f bytes of the package (%.1f%%)\n", subject, image.size(), packed,
                packageLength == 0 ? 0.0 : 100.0 * packed / static_cast<double>(packageLength));
}

void PrintLayout(const std::string& layout, const std::vector<std::uint8_t>& packed,
                 const ChunkTotals& totals) {
    MemoryStream input;
    input.Write(packed);
    MemoryStream unpacked;
    Decompress(input, unpacked);
    unpacked.SetPosition(0);
    if (layout == "code") {
        const CodePackageImages images = ReadCodePackageImages(unpacked);
        const std::size_t moduleOffset = ImageLengthLength;
        const std::size_t symbolOffset = moduleOffset + images.ModuleImage.size() + ImageLengthLength;
        PrintImage("module image", images.ModuleImage, moduleOffset, totals, packed.size());
        PrintImage("symbol image", images.SymbolImage, symbolOffset, totals, packed.size());
        return;
    }
    const std::int32_t count = ReadSize(unpacked);
    std::printf("metadata images: %d\n", count);
    for (std::int32_t index = 0; index < count; ++index) {
        std::printf("  [%d] %zu bytes\n", index, ReadImage(unpacked, ReadSize(unpacked)).size());
    }
}

void Inspect(const InspectArguments& arguments) {
    const std::vector<std::uint8_t> packed =
        ReadInputFile(arguments.PackagePath);
    MemoryStream prefix;
    prefix.Write(std::span(packed).first(std::min(packed.size(), SizePrefixLength)));
    prefix.SetPosition(0);
    if (prefix.Length() < SizePrefixLength) {
        throw std::runtime_error(arguments.PackagePath + ", size prefix: " + UnexpectedEndText);
    }
    const std::int32_t sizePrefix = ReadSize(prefix);
    std::printf("%s: %zu bytes, md5 %s, size prefix %d\n", arguments.PackagePath.c_str(), packed.size(),
                Md5Hex(packed).c_str(), sizePrefix);

    const ChunkTotals totals =
        PrintChunks(arguments.PackagePath, std::span(packed).subspan(SizePrefixLength));
    std::printf("%zu chunks (%zu compressed, %zu stored, %zu empty): %zu bytes unpacked from %zu (%.2f:1)\n",
                totals.Chunks, totals.Compressed, totals.Chunks - totals.Compressed, totals.Empty,
                totals.Unpacked, packed.size(), Ratio(totals.Unpacked, packed.size()));
    if (sizePrefix < 0 || static_cast<std::size_t>(sizePrefix) != totals.Unpacked) {
        std::printf("note: the size prefix differs from what the chunks yield\n");
    }
    if (!arguments.Layout.empty()) PrintLayout(arguments.Layout, packed, totals);
}

}  // namespace

void AddInspectCommand(CLI::App& app) {
    auto arguments = std::make_shared<InspectArguments>();
    CLI::App* command = app.add_subcommand("inspect", "List a package's chunks, flags, lengths and ratios");
    command->add_option("package", arguments->PackagePath, "Package file")
        ->required()
        ->check(CLI::ExistingFile);
    command->add_option("--layout", arguments->Layout, "Also read the unpacked layout and list its images")
        ->check(CLI::IsMember({"code", "metadata"}));
    command->callback([arguments] { Inspect(*arguments); });
}

}  // namespace game::packages::pack
