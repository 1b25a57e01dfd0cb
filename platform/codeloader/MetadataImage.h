// MetadataImage: a metadata image as values, with its writer and its reader (layout in
// MetadataImageFormat.h).
//
// The reader takes untrusted bytes (they come from the shipped package through a cache file): every
// length and count is checked against the bytes that are left before anything is allocated, and it
// answers with a MetadataResult instead of throwing, since a rejected image is logged and skipped.
// It also recognises the ELF files that may be offered by mistake (a code module, a debug file) and
// says so. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/codeloader/MetadataResult.h"
#include "platform/codeloader/ReflectionIndex.h"

namespace platform::codeloader {

struct MetadataVariant {
    std::uint16_t Machine = 0;  // ELF machine code
    std::uint8_t PointerSize = 0;
    std::uint8_t ByteOrder = 0;  // 1 little-endian, 2 big-endian

    // The variant of this process's prebuilt part.
    static MetadataVariant Host() noexcept;
    bool operator==(const MetadataVariant&) const = default;
};

struct MetadataTypeNames {
    std::string FullName;
    std::vector<std::string> Methods;
    bool operator==(const MetadataTypeNames&) const = default;
};

struct MetadataImage {
    MetadataVariant Variant;
    std::string ModuleName;
    std::vector<std::uint8_t> Fingerprint;
    std::vector<MetadataTypeNames> Types;
};

// The names of a reflection table, as a metadata image carries them.
std::vector<MetadataTypeNames> NamesOf(const ReflectionIndex& reflection);

// On success returns the image's bytes; throws std::invalid_argument when a name or the fingerprint
// does not fit the format (empty, too long, or a name with a NUL).
std::vector<std::uint8_t> WriteMetadataImage(const MetadataImage& image);

struct MetadataReadResult {
    MetadataResult Result = MetadataResult::InvalidImage;
    MetadataImage Image;  // filled when Result is Success
};

// Reads an image written for this host's variant. Result is Success, or InvalidImage,
// AotModuleImageOnly, InvalidDebugSymbolFile, UnknownImageFormat, UnsupportedFormatVersion or
// FormatVariantMismatch.
MetadataReadResult ReadMetadataImage(std::span<const std::uint8_t> bytes);

}  // namespace platform::codeloader
