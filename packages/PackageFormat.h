// PackageFormat: the byte layout of code packages and the metadata package, shared by the reader
// (ChunkParser, ChunkReader, PackageReader) and the writer (PackageWriter). Constants only.
//
// Packed container (the whole file, on the content server, in the shipped data folder and in the
// cache files alike):
//
//   offset 0, 4 bytes   size prefix: signed 32-bit little-endian, the length of the unpacked data.
//                       Only a hint for reserving the output buffer; never compared with the result.
//   offset 4, the rest  chunk stream: zero or more chunks back to back, up to the end of the file.
//
// Chunk:
//
//   varint  flags              bit 0 (1): compressed; bit 1 (2): made by the high-compression
//                              encoder, no effect on reading; in a compressed chunk a value of 4
//                              or more marks a multi-pass chunk, which is refused.
//   varint  unpacked length    bytes the chunk adds to the unpacked data
//   varint  compressed length  only when bit 0 is set; may be more than the unpacked length (a
//                              block of bytes that do not compress is longer than they are)
//   bytes   payload            compressed: one LZ4 block of exactly the compressed length that
//                              decodes to exactly the unpacked length; stored: the unpacked
//                              length in bytes, taken unchanged (other flag bits are ignored).
//
//   A chunk of unpacked length 0 adds nothing. The stream ends exactly where the input ends,
//   right before the flags of a next chunk; ending anywhere else is a truncated stream.
//
// Varint: unsigned LEB128, 7 bits per byte, least significant group first, bit 7 set when another
// byte follows. At most 10 bytes: the tenth byte ends the number even with bit 7 set. Flags and
// lengths are the low 32 bits of the number; lengths are taken as signed 32-bit and refused when
// negative.
//
// Unpacked code package:
//
//   int32 LE module image length, module image bytes,
//   int32 LE symbol image length, symbol image bytes; anything after is not read.
//
// Unpacked metadata package:
//
//   int32 LE count, then count times: int32 LE image length, metadata image bytes; anything after
//   the last image is not read. The producer writes at most MaxMetadataImages images.
#pragma once

#include <cstddef>
#include <cstdint>

namespace game::packages {

inline constexpr std::size_t SizePrefixLength = 4;
inline constexpr std::size_t ImageLengthLength = 4;

inline constexpr std::uint32_t CompressedChunkFlag = 1;
inline constexpr std::uint32_t HighCompressionChunkFlag = 2;
// The lowest flags value of a compressed chunk that asks for more than one decoding pass.
inline constexpr std::uint32_t MultiPassChunkFlags = 4;

inline constexpr int MaxVarintBytes = 10;
inline constexpr int VarintPayloadBits = 7;
inline constexpr std::uint8_t VarintContinuationBit = 0x80;

// Chunk length the writer uses unless told otherwise; it bounds chunks only when writing.
inline constexpr std::size_t DefaultBlockSize = std::size_t{1} << 20;

inline constexpr std::size_t MaxMetadataImages = 9;

// The most bytes an LZ4 block of `compressedLength` bytes can decode to.
//
// Every sequence but the last is a token, an optional literal run and a match: 1 token byte,
// 2 offset bytes and k extension bytes give at most 4 + 15 + 255 * (k - 1) + 254 = 255 * k + 18
// match bytes, which is 255 * (k + 3) - 747 for k + 3 input bytes; each literal adds one output
// byte for at least one input byte. The block ends with a literal-only sequence, at least its
// token byte, that yields one byte less than it takes. Summed up, c input bytes never yield more
// than 255 * (c - 1), and an empty block yields nothing. A chunk stream of n bytes cannot yield
// more either, since every chunk spends at least two header bytes.
constexpr std::uint64_t MaxUnpackedLength(std::uint64_t compressedLength) noexcept {
    return compressedLength == 0 ? 0 : 255 * (compressedLength - 1);
}

}  // namespace game::packages
