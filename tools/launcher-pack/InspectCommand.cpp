// launcher-pack inspect PACKAGE: the package's chunks with their flags, lengths and ratios, each
// chunk decoded to prove it sound, and optionally the images of its unpacked layout with the share
// of the package's bytes each image accounts for; a file that is not a package is refused before
// anything is printed. For a package patch: the digests of the packages it joins.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "packages/ChunkParser.h"
#include "packages/Md5Digest.h"
#include "packages/PackageErrors.h"
#include "packages/PackageFormat.h"
#include "packages/PackagePatch.h"
#include "packages/PackageReader.h"
#include "platform/engine/FileSystem.h"
#include "tools/launcher-pack/InputFile.h"
#include "tools/launcher-pack/Subcommands.h"

namespace game::packages::pack {

namespace {

using platform::engine::MemoryStream;

// Filled by the command line parser and read by every step of the command. An empty Layout means
// the option was not given, so the tests on it decide whether the unpacked layout is read at all.
struct InspectArguments {
    std::string PackagePath;
    std::string Layout;
    bool Json = false;
};

// One chunk as the reports need it, kept after its bytes are dropped. Offset counts from the start
// of the file, size prefix included. Encoding points at a string literal, so a row can outlive the
// chunk it was made from.
struct ChunkRow {
    std::size_t Offset;
    std::uint32_t Flags;
    const char* Encoding;
    std::size_t Unpacked;
    std::size_t Payload;
    std::size_t Packed;  // header and payload
};

struct ChunkTotals {
    std::size_t Chunks = 0;
    std::size_t Compressed = 0;
    std::size_t Empty = 0;
    std::size_t Unpacked = 0;
};

// The two flags are independent: a chunk can carry the high-compression flag and still be stored,
// which shows as "stored (hc)". The result must stay a literal, since the rows keep only the
// pointer.
const char* Encoding(const Chunk& chunk) {
    const bool high = (chunk.Flags & HighCompressionChunkFlag) != 0;
    if (chunk.IsCompressed()) return high ? "lz4-hc" : "lz4";
    return high ? "stored (hc)" : "stored";
}

// Unpacked over packed, so 3000 bytes from 1000 give 3.0. Nothing packed gives 0 instead of a
// division by zero.
double Ratio(std::size_t unpacked, std::size_t packed) {
    return packed == 0 ? 0.0 : static_cast<double>(unpacked) / static_cast<double>(packed);
}

ChunkTotals Totals(const std::vector<ChunkRow>& rows) {
    ChunkTotals totals;
    for (const ChunkRow& row : rows) {
        ++totals.Chunks;
        totals.Compressed += (row.Flags & CompressedChunkFlag) != 0 ? 1 : 0;
        // An empty chunk is counted here and again as compressed or stored, so the three counts
        // need not add up to the number of chunks.
        totals.Empty += row.Unpacked == 0 ? 1 : 0;
        totals.Unpacked += row.Unpacked;
    }
    return totals;
}

// Every chunk, each decoded to prove it sound. A stream that fails at its first chunk is not a
// package at all; one that fails later is a damaged package.
std::vector<ChunkRow> ReadChunks(const std::string& path, std::span<const std::uint8_t> stream) {
    ChunkParser parser(stream);
    std::vector<ChunkRow> rows;
    std::vector<std::uint8_t> scratch;
    try {
        while (const std::optional<Chunk> chunk = parser.Next()) {
            // One buffer serves every chunk, resized to exactly the length the chunk declares. The
            // decoded bytes are then dropped: only the fact that decoding did not throw matters.
            scratch.resize(chunk->UnpackedLength);
            DecodeChunk(*chunk, scratch);
            // The parser's offsets count from the first chunk, not from the start of the file. The
            // end of the payload is measured the same way, so subtracting the chunk's offset gives
            // header plus payload. With a chunk at 100 and a payload of 50 bytes ending at 158,
            // Packed is 58. Only the row's Offset gets the size prefix added.
            const auto payloadEnd =
                static_cast<std::size_t>(chunk->Payload.data() - stream.data()) + chunk->Payload.size();
            rows.push_back({SizePrefixLength + chunk->Offset, chunk->Flags, Encoding(*chunk),
                            chunk->UnpackedLength, chunk->Payload.size(), payloadEnd - chunk->Offset});
        }
    } catch (const std::exception& error) {
        if (rows.empty()) throw std::runtime_error(path + " is not a package: " + error.what());
        // The number of rows already read is the zero-based index of the chunk that failed, the
        // same number the printed table would give it. After three good chunks the message says
        // chunk 3.
        throw std::runtime_error(path + ", chunk " + std::to_string(rows.size()) + ": " + error.what());
    }
    return rows;
}

// The size prefix of a package, refused when the file cannot be one: too short for the prefix, or
// a prefix more than the rest of the file can possibly unpack to (a text file's first four letters).
std::int32_t ReadSizePrefix(const std::string& path, std::span<const std::uint8_t> packed) {
    if (packed.size() < SizePrefixLength) {
        throw std::runtime_error(path + " is not a package: its size prefix: " + UnexpectedEndText);
    }
    MemoryStream prefix;
    prefix.Write(packed.first(SizePrefixLength));
    // Writing leaves the position behind the prefix, so it goes back to the start before the size
    // is read.
    prefix.SetPosition(0);
    const std::int32_t size = ReadSize(prefix);
    // The sign is tested before the cast to unsigned. This also guarantees callers a size of zero
    // or more. The prefix is only bounded here; whether it equals what the chunks yield is
    // compared later, in Inspect.
    if (size < 0 || static_cast<std::uint64_t>(size) > MaxUnpackedLength(packed.size() - SizePrefixLength)) {
        throw std::runtime_error(path + " is not a package: its size prefix " + std::to_string(size) +
                                 " is more than " + std::to_string(packed.size() - SizePrefixLength) +
                                 " bytes of chunks can unpack to");
    }
    return size;
}

void PrintChunks(const std::vector<ChunkRow>& rows) {
    std::printf("%6s %12s %6s %-12s %12s %12s %8s\n", "chunk", "offset", "flags", "encoding", "unpacked",
                "payload", "ratio");
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const ChunkRow& row = rows[index];
        // The ratio is taken against the payload alone, without the chunk's header, so it can be
        // better than the total's ratio, which divides by the whole file. An empty payload shows
        // 0.00.
        std::printf("%6zu %12zu %6u %-12s %12zu %12zu %8.2f\n", index, row.Offset, row.Flags, row.Encoding,
                    row.Unpacked, row.Payload, Ratio(row.Unpacked, row.Payload));
    }
}

// The package bytes that carry [offset, offset + length) of the unpacked layout: each chunk counts
// with the share of its unpacked bytes that fall inside, so the images' parts add up to the chunks.
double PackedShare(const std::vector<ChunkRow>& rows, std::size_t offset, std::size_t length) {
    // Take two chunks that each unpack to 100 bytes, packed in 60 and 40, and an image at offset
    // 50 with length 100. It covers half of each, so its share is 60 * 50 / 100 + 40 * 50 / 100 =
    // 50 bytes.
    double share = 0;
    std::size_t chunkOffset = 0;
    for (const ChunkRow& row : rows) {
        const std::size_t start = std::max(offset, chunkOffset);
        const std::size_t end = std::min(offset + length, chunkOffset + row.Unpacked);
        // Also keeps the division sound: for a chunk that unpacks to nothing, end can't pass
        // start, so its zero length is never a divisor. Such a chunk's header bytes count for no
        // image.
        if (start < end)
            share += static_cast<double>(row.Packed) * static_cast<double>(end - start) /
                     static_cast<double>(row.Unpacked);
        // Advances for chunks outside the range too, since the position in the unpacked layout is
        // the sum of all the chunks before.
        chunkOffset += row.Unpacked;
    }
    return share;
}

// Packed is fractional because a chunk that spans two images is divided between them in
// proportion.
struct ImageShare {
    std::size_t Bytes;
    double Packed;
};

// The module and symbol images of a code package with their shares of the package.
std::pair<ImageShare, ImageShare> CodeImageShares(const CodePackageImages& images,
                                                  const std::vector<ChunkRow>& rows) {
    // The layout is a length, the module image, a second length, the symbol image. Each offset
    // skips the length in front of its image, so the bytes of the length fields are in neither
    // share. The rows must come from the same package as the images, or the offsets mean nothing.
    const std::size_t moduleOffset = ImageLengthLength;
    const std::size_t symbolOffset = moduleOffset + images.ModuleImage.size() + ImageLengthLength;
    return {{images.ModuleImage.size(), PackedShare(rows, moduleOffset, images.ModuleImage.size())},
            {images.SymbolImage.size(), PackedShare(rows, symbolOffset, images.SymbolImage.size())}};
}

void PrintImage(const char* subject, const ImageShare& image, std::size_t packageLength) {
    std::printf("%s: %zu bytes, %.0f bytes of the package (%.1f%%)\n", subject, image.Bytes, image.Packed,
                packageLength == 0 ? 0.0 : 100.0 * image.Packed / static_cast<double>(packageLength));
}

// Unpacks the whole package, size prefix included, and hands back the result rewound to its first
// byte, where the layout readers have to start.
MemoryStream UnpackLayout(const std::vector<std::uint8_t>& packed) {
    MemoryStream input;
    input.Write(packed);
    MemoryStream unpacked;
    Decompress(input, unpacked);
    unpacked.SetPosition(0);
    return unpacked;
}

void PrintLayout(const std::string& layout, const std::vector<std::uint8_t>& packed,
                 const std::vector<ChunkRow>& rows) {
    MemoryStream unpacked = UnpackLayout(packed);
    if (layout == "code") {
        const auto [module, symbols] = CodeImageShares(ReadCodePackageImages(unpacked), rows);
        PrintImage("module image", module, packed.size());
        PrintImage("symbol image", symbols, packed.size());
        return;
    }
    // A metadata layout is a count followed by that many images, each a length and then its bytes.
    // The reads consume the stream, so their order is the format.
    const std::int32_t count = ReadSize(unpacked);
    std::printf("metadata images: %d\n", count);
    for (std::int32_t index = 0; index < count; ++index) {
        // The inner ReadSize takes the image's length and has to run first; ReadImage then moves
        // the stream past the bytes to the next length. The image itself is used only for its
        // size.
        std::printf("  [%d] %zu bytes\n", index, ReadImage(unpacked, ReadSize(unpacked)).size());
    }
}

nlohmann::ordered_json LayoutJson(const std::string& layout, const std::vector<std::uint8_t>& packed,
                                  const std::vector<ChunkRow>& rows) {
    MemoryStream unpacked = UnpackLayout(packed);
    if (layout == "code") {
        const auto [module, symbols] = CodeImageShares(ReadCodePackageImages(unpacked), rows);
        return {{"kind", "code"},
                {"moduleImageBytes", module.Bytes},
                {"moduleImagePackedBytes", module.Packed},
                {"symbolImageBytes", symbols.Bytes},
                {"symbolImagePackedBytes", symbols.Packed}};
    }
    // Made an array explicitly, so that a layout with no images reports an empty list and not
    // null.
    nlohmann::ordered_json sizes = nlohmann::ordered_json::array();
    const std::int32_t count = ReadSize(unpacked);
    for (std::int32_t index = 0; index < count; ++index)
        sizes.push_back(ReadImage(unpacked, ReadSize(unpacked)).size());
    return {{"kind", "metadata"}, {"imageBytes", sizes}};
}

// The ordered JSON type keeps members in the order they are added here. The size prefix and the
// unpacked total are both given, and a reader of the report has to compare them, as the note about
// a difference is part of the text form only.
void PrintJson(const InspectArguments& arguments, const std::vector<std::uint8_t>& packed,
               std::int32_t sizePrefix, const std::vector<ChunkRow>& rows) {
    const ChunkTotals totals = Totals(rows);
    nlohmann::ordered_json report;
    report["file"] = arguments.PackagePath;
    report["bytes"] = packed.size();
    report["md5"] = Md5Hex(packed);
    report["sizePrefix"] = sizePrefix;
    report["unpackedBytes"] = totals.Unpacked;
    report["chunks"] = nlohmann::ordered_json::array();
    for (const ChunkRow& row : rows) {
        report["chunks"].push_back({{"offset", row.Offset},
                                    {"flags", row.Flags},
                                    {"encoding", row.Encoding},
                                    {"unpacked", row.Unpacked},
                                    {"payload", row.Payload}});
    }
    // The layout is read before anything is printed, so a layout that fails to read leaves no
    // half-written report on stdout.
    if (!arguments.Layout.empty()) report["layout"] = LayoutJson(arguments.Layout, packed, rows);
    std::printf("%s\n", report.dump(2).c_str());
}

// Tries to read the patch header and takes a PatchError as the answer no. Any other exception
// passes through. The header is thrown away, and InspectPatch reads it again.
bool IsPatch(std::span<const std::uint8_t> file) {
    try {
        ReadPatchHeader(file);
        return true;
    } catch (const PatchError&) {
        return false;
    }
}

void InspectPatch(const InspectArguments& arguments, std::span<const std::uint8_t> patch) {
    const PatchHeader header = ReadPatchHeader(patch);
    const std::string reference = ToHex(header.ReferenceDigest);
    const std::string target = ToHex(header.TargetDigest);
    if (arguments.Json) {
        nlohmann::ordered_json report{{"file", arguments.PackagePath},
                                      {"kind", "patch"},
                                      {"bytes", patch.size()},
                                      {"md5", Md5Hex(patch)},
                                      {"reference", reference},
                                      {"target", target},
                                      {"targetBytes", header.TargetLength}};
        std::printf("%s\n", report.dump(2).c_str());
        return;
    }
    std::printf("%s: patch, %zu bytes, md5 %s\n", arguments.PackagePath.c_str(), patch.size(),
                Md5Hex(patch).c_str());
    std::printf("reference %s\ntarget    %s, %llu bytes\n", reference.c_str(), target.c_str(),
                static_cast<unsigned long long>(header.TargetLength));
}

// Patches are told apart first, since their bytes don't follow the package format. For a package
// the size prefix is checked and every chunk decoded before the first line is printed, so a
// damaged one yields an error and no partial table.
void Inspect(const InspectArguments& arguments) {
    const std::vector<std::uint8_t> packed = ReadInputFile(arguments.PackagePath);
    if (IsPatch(packed)) {
        if (!arguments.Layout.empty())
            throw std::runtime_error(arguments.PackagePath + " is a patch: it has no layout");
        return InspectPatch(arguments, packed);
    }
    const std::int32_t sizePrefix = ReadSizePrefix(arguments.PackagePath, packed);
    const std::vector<ChunkRow> rows =
        ReadChunks(arguments.PackagePath, std::span(packed).subspan(SizePrefixLength));
    if (arguments.Json) return PrintJson(arguments, packed, sizePrefix, rows);

    std::printf("%s: %zu bytes, md5 %s, size prefix %d\n", arguments.PackagePath.c_str(), packed.size(),
                Md5Hex(packed).c_str(), sizePrefix);
    PrintChunks(rows);
    const ChunkTotals totals = Totals(rows);
    std::printf("%zu chunks (%zu compressed, %zu stored, %zu empty): %zu bytes unpacked from %zu (%.2f:1)\n",
                totals.Chunks, totals.Compressed, totals.Chunks - totals.Compressed, totals.Empty,
                totals.Unpacked, packed.size(), Ratio(totals.Unpacked, packed.size()));
    // A difference is worth a note, not a failure, as the chunks have already decoded. The cast is
    // sound because ReadSizePrefix refuses negative sizes.
    if (static_cast<std::size_t>(sizePrefix) != totals.Unpacked) {
        std::printf("note: the size prefix differs from what the chunks yield\n");
    }
    if (!arguments.Layout.empty()) PrintLayout(arguments.Layout, packed, rows);
}

}  // namespace

// The options write into the shared arguments when the command line is parsed, after this function
// has returned. The callback's copy of the pointer keeps them alive until then.
void AddInspectCommand(CLI::App& app) {
    auto arguments = std::make_shared<InspectArguments>();
    CLI::App* command = app.add_subcommand(
        "inspect", "List a package's chunks, flags, lengths and ratios, or the packages a patch joins");
    command->add_option("package", arguments->PackagePath, "Package or patch file")
        ->required()
        ->check(CLI::ExistingFile);
    // The check matters to the code behind it: PrintLayout and LayoutJson treat every layout other
    // than "code" as metadata.
    command->add_option("--layout", arguments->Layout, "Also read the unpacked layout and list its images")
        ->check(CLI::IsMember({"code", "metadata"}));
    command->add_flag("--json", arguments->Json, "Print the package's facts as one JSON object");
    command->callback([arguments] { Inspect(*arguments); });
}

}  // namespace game::packages::pack
