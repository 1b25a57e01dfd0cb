// PackageWriter: produces packed containers (size prefix and chunk stream) and the unpacked
// layouts of code and metadata packages, for the packing tool, the build and tests.
//
// Every call builds a new byte vector and keeps nothing; calls may run on any thread. The
// progress callback, when set, runs on the calling thread after each chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "packages/Lz4Block.h"
#include "packages/PackageFormat.h"

namespace game::packages {

struct PackOptions {
    // Unpacked bytes per chunk, the last chunk shorter; from 1 to MaxLz4BlockInput().
    std::size_t BlockSize = DefaultBlockSize;
    // HighCompression also sets the high-compression flag on every chunk, stored ones included.
    Lz4Encoder Encoder = Lz4Encoder::Fast;
    // Called with the bytes packed so far and the total.
    std::function<void(std::size_t done, std::size_t total)> Progress;
};

// Packs `data` into a container. Each block becomes a compressed chunk, or a stored one when
// compression does not make it shorter.
// On success returns the container; throws std::invalid_argument when the block size is out of
// range or `data` is longer than a size prefix can state (2^31 - 1 bytes).
std::vector<std::uint8_t> PackContainer(std::span<const std::uint8_t> data, const PackOptions& options = {});

// The unpacked code package: module image length and bytes, symbol image length and bytes.
// Throws std::invalid_argument when an image is longer than its length field can state.
std::vector<std::uint8_t> LayoutCodePackage(std::span<const std::uint8_t> moduleImage,
                                            std::span<const std::uint8_t> symbolImage);

// The unpacked metadata package: the count, then each image's length and bytes, in order.
// Throws std::invalid_argument for more than MaxMetadataImages images or an image longer than
// its length field can state.
std::vector<std::uint8_t> LayoutMetadataPackage(std::span<const std::span<const std::uint8_t>> images);

}  // namespace game::packages
