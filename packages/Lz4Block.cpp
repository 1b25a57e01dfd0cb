#include "packages/Lz4Block.h"

#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

#include "packages/PackageErrors.h"

namespace game::packages {

namespace {

// liblz4 counts in int; a span longer than that cannot be handed over whole.
int ToLz4Length(std::size_t length) {
    if (length > static_cast<std::size_t>(INT_MAX)) throw std::invalid_argument(CorruptedBlockText);
    return static_cast<int>(length);
}

}  // namespace

void DecodeLz4Block(std::span<const std::uint8_t> block, std::span<std::uint8_t> target) {
    const int expected = ToLz4Length(target.size());
    // LZ4_decompress_safe consumes its whole input or fails, so a non-negative result that equals
    // the target's length means both lengths were exact.
    const int produced =
        LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()),
                            reinterpret_cast<char*>(target.data()), ToLz4Length(block.size()), expected);
    if (produced != expected) throw std::invalid_argument(CorruptedBlockText);
}

std::size_t MaxLz4BlockInput() noexcept { return LZ4_MAX_INPUT_SIZE; }

std::size_t EncodeLz4Block(std::span<const std::uint8_t> data, std::span<std::uint8_t> target,
                           Lz4Encoder encoder) {
    if (data.size() > MaxLz4BlockInput()) {
        throw std::invalid_argument("LZ4 block input of " + std::to_string(data.size()) +
                                    " bytes is larger than the encoder's limit");
    }
    const auto* source = reinterpret_cast<const char*>(data.data());
    auto* destination = reinterpret_cast<char*>(target.data());
    const int sourceLength = static_cast<int>(data.size());
    const int capacity = static_cast<int>(std::min<std::size_t>(target.size(), INT_MAX));
    // Both encoders return 0 when the block does not fit, which is the caller's cue to store.
    const int written =
        encoder == Lz4Encoder::HighCompression
            ? LZ4_compress_HC(source, destination, sourceLength, capacity, LZ4HC_CLEVEL_DEFAULT)
            : LZ4_compress_default(source, destination, sourceLength, capacity);
    return written > 0 ? static_cast<std::size_t>(written) : 0;
}

}  // namespace game::packages
