/*
 * Builds packed containers and the unpacked layouts that go inside them. A layout function first
 * joins images behind their length fields; its result can then be passed to the packing function,
 * which writes a size prefix and cuts the data into blocks. Each block becomes one chunk,
 * compressed if that makes its payload shorter and stored otherwise. Lengths are checked before
 * they are written, because the append helpers cut values to 32 bits without complaint.
 */
#include "packages/PackageWriter.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace game::packages {

namespace {

constexpr std::size_t MaxStatedLength = std::numeric_limits<std::int32_t>::max();

// Low byte first, whatever the host's byte order: 300 becomes 2C 01 00 00.
void AppendInt32(std::vector<std::uint8_t>& out, std::size_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Low seven bits first, with the top bit set on all but the last byte: 300 becomes AC 02, and 0
// still takes one byte.
void AppendVarint(std::vector<std::uint8_t>& out, std::uint32_t value) {
    constexpr std::uint32_t PayloadMask = (1u << VarintPayloadBits) - 1;
    while (value > PayloadMask) {
        out.push_back(static_cast<std::uint8_t>((value & PayloadMask) | VarintContinuationBit));
        value >>= VarintPayloadBits;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

void AppendBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void CheckStatedLength(std::size_t length, const char* what) {
    if (length > MaxStatedLength) {
        throw std::invalid_argument(std::string(what) + " of " + std::to_string(length) +
                                    " bytes is longer than a package can state");
    }
}

// The block must not be empty, or the scratch size below would wrap around. The scratch buffer is
// passed in so that its storage is reused from chunk to chunk.
void AppendChunk(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> block,
                 std::vector<std::uint8_t>& scratch, Lz4Encoder encoder) {
    const std::uint32_t encoderFlag = encoder == Lz4Encoder::HighCompression ? HighCompressionChunkFlag : 0;
    // Room for one byte less than the block: a block that does not come out shorter is stored.
    scratch.resize(block.size() - 1);
    // A one-byte block cannot get shorter, so it skips the encoder and is stored.
    const std::size_t compressed = block.size() > 1 ? EncodeLz4Block(block, scratch, encoder) : 0;
    const auto unpacked = static_cast<std::uint32_t>(block.size());
    if (compressed == 0) {
        // Without the compressed bit a reader ignores the encoder bit, so it merely records which
        // encoder was tried.
        AppendVarint(out, encoderFlag);
        AppendVarint(out, unpacked);
        AppendBytes(out, block);
        return;
    }
    // At most 1 | 2 = 3, which stays below the multi-pass value of 4.
    AppendVarint(out, CompressedChunkFlag | encoderFlag);
    AppendVarint(out, unpacked);
    AppendVarint(out, static_cast<std::uint32_t>(compressed));
    AppendBytes(out, std::span(scratch).first(compressed));
}

}  // namespace

std::vector<std::uint8_t> PackContainer(std::span<const std::uint8_t> data, const PackOptions& options) {
    if (options.BlockSize == 0 || options.BlockSize > MaxLz4BlockInput()) {
        throw std::invalid_argument("block size must be from 1 to " + std::to_string(MaxLz4BlockInput()) +
                                    " bytes, not " + std::to_string(options.BlockSize));
    }
    CheckStatedLength(data.size(), "data");

    std::vector<std::uint8_t> out;
    // An estimate with some slack for chunk headers; small blocks may need more, and the vector
    // then grows.
    out.reserve(SizePrefixLength + data.size() + data.size() / 64 + 16);
    AppendInt32(out, data.size());
    std::vector<std::uint8_t> scratch;
    // Empty data yields no chunks and no progress call, just the four-byte prefix. With 10 bytes
    // and a block size of 4 the chunks hold 4, 4 and 2 bytes, and progress reports 4, 8 and 10.
    for (std::size_t done = 0; done < data.size();) {
        const std::size_t length = std::min(options.BlockSize, data.size() - done);
        AppendChunk(out, data.subspan(done, length), scratch, options.Encoder);
        done += length;
        if (options.Progress) options.Progress(done, data.size());
    }
    return out;
}

std::vector<std::uint8_t> LayoutCodePackage(std::span<const std::uint8_t> moduleImage,
                                            std::span<const std::uint8_t> symbolImage) {
    // Each image is checked on its own; the joined length is checked when the result is packed.
    CheckStatedLength(moduleImage.size(), "module image");
    CheckStatedLength(symbolImage.size(), "symbol image");
    std::vector<std::uint8_t> out;
    out.reserve(2 * ImageLengthLength + moduleImage.size() + symbolImage.size());
    AppendInt32(out, moduleImage.size());
    AppendBytes(out, moduleImage);
    AppendInt32(out, symbolImage.size());
    AppendBytes(out, symbolImage);
    return out;
}

std::vector<std::uint8_t> LayoutMetadataPackage(std::span<const std::span<const std::uint8_t>> images) {
    if (images.size() > MaxMetadataImages) {
        throw std::invalid_argument("a metadata package holds at most " + std::to_string(MaxMetadataImages) +
                                    " images, not " + std::to_string(images.size()));
    }
    std::vector<std::uint8_t> out;
    // The count comes first even when there are no images, giving four zero bytes.
    AppendInt32(out, images.size());
    for (const std::span<const std::uint8_t> image : images) {
        CheckStatedLength(image.size(), "metadata image");
        AppendInt32(out, image.size());
        AppendBytes(out, image);
    }
    return out;
}

}  // namespace game::packages
