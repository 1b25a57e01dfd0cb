// PackageReader: unpacking a packed container from one work buffer into another, and reading
// the fields and images of an unpacked package.
//
// These work on the caller's MemoryStreams, on the calling thread; nothing is kept between calls.
// The image views returned by ReadImage and ReadCodePackageImages point into the stream's
// storage and stay valid until the stream is next written, resized or released.
#pragma once

#include <cstdint>
#include <span>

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

}  // namespace game::packages
