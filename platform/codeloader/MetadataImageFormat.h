// MetadataImageFormat: the byte layout of a metadata image, which names one ahead-of-time module of
// the prebuilt part with its build fingerprint and carries that module's reflection table (names
// only). The build writes one per module into the shipped metadata package; the metadata supplement
// reads them. Both include this header and nothing else defines the layout.
//
// All integers little-endian.
//
//   offset  size  field
//   0       4     magic "AOTM"
//   4       2     format version (MetadataFormatVersion)
//   6       2     variant: ELF machine code of the prebuilt part (62 x86-64, 183 AArch64, 40 ARM)
//   8       1     variant: pointer size in bytes
//   9       1     variant: byte order of the prebuilt part (1 little-endian, 2 big-endian, as ELF)
//   10      2     reserved, 0
//   12            module name                    string
//                 fingerprint length             1 byte, 1 to MetadataMaxFingerprintSize
//                 fingerprint                    the GNU build-id of the object holding the module
//                 type count                     4 bytes
//                 per type:   full name          string
//                             method count       4 bytes
//                             per method: name   string
//
//   string: 2-byte length (1 to MetadataMaxNameLength), then that many bytes of UTF-8 without NUL.
//   Nothing follows the last method name.
//
// A new field or meaning needs a new format version; a prebuilt part for another machine or ABI
// shows as another variant.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform::codeloader {

inline constexpr std::array<std::uint8_t, 4> MetadataMagic = {'A', 'O', 'T', 'M'};
inline constexpr std::uint16_t MetadataFormatVersion = 1;

inline constexpr std::size_t MetadataVersionOffset = 4;
inline constexpr std::size_t MetadataMachineOffset = 6;
inline constexpr std::size_t MetadataPointerSizeOffset = 8;
inline constexpr std::size_t MetadataByteOrderOffset = 9;
inline constexpr std::size_t MetadataReservedOffset = 10;
inline constexpr std::size_t MetadataHeaderSize = 12;

inline constexpr std::size_t MetadataMaxNameLength = 1024;
inline constexpr std::size_t MetadataMaxFingerprintSize = 64;

}  // namespace platform::codeloader
