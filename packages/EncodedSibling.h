// EncodedSibling: a code package's precompressed copy for the wire, "<package file>.zst" beside
// it in the content folder, one Zstandard frame (RFC 8878) of the package's exact bytes with its
// content size and checksum set.
//
// A content server answers a request for the package that accepts the "zstd" content encoding
// with the sibling's bytes and "Content-Encoding: zstd"; the device decodes them as they arrive
// and checks the decoded bytes against the package's digest, as it checks a plain answer. The
// sibling is never trusted by itself: its name says which package it claims to be, no more.
//
// LZ4 has no entropy stage, so the sibling of a packed package is some 15 to 20% smaller. It is
// written only when it saves at least SiblingSavingPercent of the package: below that, the few
// bytes saved are not worth a second file on every content server and the device's decode.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace game::packages {

inline constexpr std::string_view EncodedSiblingSuffix = ".zst";
// The content encoding's name in Accept-Encoding and Content-Encoding.
inline constexpr std::string_view SiblingEncoding = "zstd";
inline constexpr unsigned SiblingSavingPercent = 10;
// Zstandard's strongest regular level: a sibling is made once per release, fetched by every
// device, and decodes as fast whatever the level.
inline constexpr int DefaultSiblingLevel = 19;

// The sibling of `package` at `level` (1 to 22), or none when it would not save
// SiblingSavingPercent. Throws std::runtime_error with the encoder's reason when it fails.
std::optional<std::vector<std::uint8_t>> EncodeSibling(std::span<const std::uint8_t> package,
                                                       int level = DefaultSiblingLevel);

}  // namespace game::packages
