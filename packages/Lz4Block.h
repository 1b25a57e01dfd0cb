// Lz4Block: the one place that calls liblz4. Decodes one LZ4 block into a buffer of known length,
// and encodes one block for the writer, turning liblz4's results into this system's errors.
//
// Stateless and thread safe: each call works only on the buffers it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace game::packages {

// Decodes `block` into `target`, which must come out exactly full.
// On success every byte of `target` is written; on failure (a malformed block, or one that does
// not fill `target` exactly from exactly `block`) throws std::invalid_argument with the
// corrupted-block text, and `target` holds unspecified bytes. Never writes outside `target`.
void DecodeLz4Block(std::span<const std::uint8_t> block, std::span<std::uint8_t> target);

enum class Lz4Encoder {
    Fast,             // LZ4's default encoder
    HighCompression,  // LZ4_HC at its default level: slower to write, same speed to read
};

// The largest input one block may hold.
std::size_t MaxLz4BlockInput() noexcept;

// Encodes `data` as one LZ4 block into `target`.
// Returns the block's length, or 0 when the block does not fit into `target` (the caller then
// stores the data instead). Throws std::invalid_argument when `data` is longer than
// MaxLz4BlockInput().
std::size_t EncodeLz4Block(std::span<const std::uint8_t> data, std::span<std::uint8_t> target,
                           Lz4Encoder encoder);

}  // namespace game::packages
