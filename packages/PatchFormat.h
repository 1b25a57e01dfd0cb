// PatchFormat: the byte layout of a package patch, which turns one code package (the reference,
// its exact bytes) into another (the target), exact to the byte. Constants only; PackagePatch reads
// and writes it.
//
// A patch file is two frames of the Zstandard format (RFC 8878), back to back, nothing after:
//
//   skippable frame     u32 LE magic PatchHeaderMagic, u32 LE body length PatchHeaderBodyLength,
//                       then the body:
//                         16 bytes  MD5 of the reference package
//                         16 bytes  MD5 of the target package
//                         u64 LE    length of the target package
//   compressed frame    one Zstandard frame whose history starts with the reference's bytes
//                       (a raw-content prefix, as "zstd --patch-from" makes), with its content
//                       size and its own checksum set. Its window covers reference and target.
//
// A standard decoder skips the first frame, so the second decodes with any Zstandard tool given
// the reference as its prefix. The digests only say which packages the patch joins (the files are
// named by them); the launcher trusts a result only through the target's digest from the version
// answer, computed over the bytes the patch produced.
//
// Bounds: a target longer than the caller's cap is refused before any room is made, and the
// result is decoded in one pass straight into room of exactly the stated length (the decoder's
// window), so applying a patch takes that room and the decoder's fixed state, never a window buffer
// of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "packages/Md5Digest.h"

namespace game::packages {

// The sixteen skippable-frame magics are 0x184D2A50 to 0x184D2A5F; this format uses the one
// ending in 0xD ("delta").
inline constexpr std::uint32_t PatchHeaderMagic = 0x184D2A5D;
inline constexpr std::size_t PatchHeaderBodyLength = 2 * Md5Length + 8;
inline constexpr std::size_t PatchHeaderLength = 8 + PatchHeaderBodyLength;

// The largest window a patch may ask for: 2^31 bytes, room for reference and target at the
// content cap's default of 512 MiB each, with headroom.
inline constexpr int MaxPatchWindowLog = 31;

}  // namespace game::packages
