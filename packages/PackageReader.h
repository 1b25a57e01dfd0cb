// PackageReader: unpacking a packed container from one work buffer into another, and reading
// the fields and images of an unpacked package.
//
// These work on the caller's MemoryStreams, on the calling thread (UnpackCodePackage with helper
// threads it ends before it returns); nothing is kept between calls.
// The image views returned by ReadImage and ReadCodePackageImages point into the stream's
// storage and stay valid until the stream is next written, resized or released.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "packages/Md5Digest.h"
#include "platform/engine/MemoryStream.h"

namespace game::packages {

// Reads a signed 32-bit little-endian number at the stream's position.
// On success returns it and moves the position on by 4. When fewer than 4 bytes remain, throws
// EndOfStreamError and leaves the position where it was.
std::int32_t ReadSize(platform::engine::MemoryStream& stream);

// Unpacks the container in `input` (size prefix and chunk stream) into `output`.
// On success `output` holds exactly the unpacked data with its position at the end (rewind it
// before reading) and `input` is empty, its storage kept. The size prefix only reserves room in
// `output`, and never more than the stream can possibly yield, so a hostile prefix cannot claim
// memory; `output` is emptied first.
// On failure throws EndOfStreamError, NotSupportedError or std::invalid_argument (see
// ChunkParser): `input` still holds the packed bytes and `output` the chunks unpacked before the
// failing one.
void Decompress(platform::engine::MemoryStream& input, platform::engine::MemoryStream& output);

// Takes `length` bytes at the stream's position as a view and moves the position past them.
// On failure throws std::invalid_argument, without moving the position, when the length is
// negative or runs past the end of the stream's data.
std::span<const std::uint8_t> ReadImage(platform::engine::MemoryStream& stream, std::int32_t length);

struct CodePackageImages {
    std::span<const std::uint8_t> ModuleImage;
    std::span<const std::uint8_t> SymbolImage;
};

// Reads an unpacked code package from the stream's position: module image length and bytes,
// symbol image length and bytes. Bytes after the symbol image are left unread.
// On failure throws EndOfStreamError when a length field is cut short, or std::invalid_argument
// when an image length is negative or runs past the unpacked data.
CodePackageImages ReadCodePackageImages(platform::engine::MemoryStream& unpacked);

// Memory a module image of `length` bytes is unpacked into, such as a code loader's writable image.
using ModuleImageRoom = std::function<std::span<std::uint8_t>(std::size_t length)>;

enum class PackedDigest { Skip, Compute };

struct UnpackedCodePackage {
    std::unique_ptr<std::uint8_t[]> SymbolBytes;
    std::size_t SymbolLength = 0;
    // With PackedDigest::Compute, the MD5 of the packed bytes the images came from.
    std::optional<std::array<std::uint8_t, Md5Length>> Digest;

    std::span<const std::uint8_t> SymbolImage() const noexcept { return {SymbolBytes.get(), SymbolLength}; }
};

// Unpacks the code package in `packed` (size prefix and chunk stream) in one pass, without an
// unpacked copy: the module image is decoded straight into the memory `moduleRoom` returns for its
// length (called once, only with a length the stream could yield), the symbol image into a buffer
// of its own, and whatever follows it is decoded and dropped, so the same bytes are accepted and
// refused as by Decompress and ReadCodePackageImages. With PackedDigest::Compute the packed bytes
// are digested the way a digesting ChunkReader does: each piece is copied, handed to the digest
// (which hashes it on a thread of its own, see StagedDigest) and only then used, so Digest is the
// MD5 of exactly the bytes the images came from, even when `packed` is a mapped file that changes
// meanwhile. The chunks are decoded on a few threads (ChunkDecodePool) while the calling thread
// walks the stream; every one of them is done when the call returns, either way, and a failure
// is the one a one-at-a-time decode would have met first.
// On success returns the symbol image and the digest, the module image being in its room. On
// failure throws the failures of Decompress and ReadCodePackageImages (or the changed-stream text
// of ChunkReader); the room may hold part of the image.
// `consumed`, when given, is told now and then how many bytes of `packed` are read for good (the
// reader moves strictly forwards), so that a caller can let go of a mapping's pages behind it.
// `moduleDecoded`, when given, is told from the decoding threads of parts of the room that are
// decoded for good (not every part is told), so that the room's owner can let go of what it holds
// only for writing them (ModuleImageBuffer::Written).
UnpackedCodePackage UnpackCodePackage(
    std::span<const std::uint8_t> packed, const ModuleImageRoom& moduleRoom, PackedDigest digest,
    const std::function<void(std::size_t consumed)>& consumed = {},
    const std::function<void(std::span<const std::uint8_t> part)>& moduleDecoded = {});

}  // namespace game::packages
