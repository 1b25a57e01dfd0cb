// PackagePatch: making and applying package patches (PatchFormat.h), the bytes a device that holds
// one package fetches instead of the next.
//
// Every call works on the buffers it is given, keeps nothing and may run on any thread. The
// reference may be a mapped cache file: it is read, never written, and must not change during
// the call (the result is checked by the target's digest afterwards either way).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "packages/Md5Digest.h"
#include "packages/PatchFormat.h"

namespace game::packages {

// A patch that cannot be applied: damaged, cut short, made from another reference, or asking for
// more than the caller allows. The text says which.
class PatchError : public std::runtime_error {
public:
    explicit PatchError(const std::string& text) : std::runtime_error(text) {}
};

struct PatchHeader {
    std::array<std::uint8_t, Md5Length> ReferenceDigest{};
    std::array<std::uint8_t, Md5Length> TargetDigest{};
    std::uint64_t TargetLength = 0;
};

// Zstandard's strongest level; a patch is made once per release and fetched by every device.
inline constexpr int DefaultPatchLevel = 19;

// The patch that turns `reference` into `target`.
// On success returns the whole patch file; throws std::invalid_argument when either input is
// longer than MaxPatchWindowLog allows for the two together, or std::runtime_error with the
// encoder's reason.
std::vector<std::uint8_t> MakePatch(std::span<const std::uint8_t> reference,
                                    std::span<const std::uint8_t> target, int level = DefaultPatchLevel);

// The header of a patch file. On failure throws PatchError when the file does not start with one.
PatchHeader ReadPatchHeader(std::span<const std::uint8_t> patch);

// The target the patch makes from `reference`, exact to the byte.
// On success returns exactly TargetLength bytes. On failure throws PatchError, having made room
// for nothing when the header is wrong: the header is missing, names another reference digest than
// `reference` has, states a target longer than `cap`, the frame's content size or window
// disagrees with it or exceeds the bounds, the frame is damaged (its checksum or its data), or
// bytes follow it. `reference` is digested here, so a changed reference is refused.
std::vector<std::uint8_t> ApplyPatch(std::span<const std::uint8_t> reference,
                                     std::span<const std::uint8_t> patch, std::size_t cap);
// The same for a reference whose MD5 the caller has just computed (`referenceDigest`), which is
// then taken instead of digesting it again.
std::vector<std::uint8_t> ApplyPatch(std::span<const std::uint8_t> reference,
                                     const std::array<std::uint8_t, Md5Length>& referenceDigest,
                                     std::span<const std::uint8_t> patch, std::size_t cap);

struct AppliedPatch {
    std::vector<std::uint8_t> Bytes;
    std::array<std::uint8_t, Md5Length> Digest{};  // the MD5 of Bytes
};

// The same, with the target's MD5, computed on a thread of its own while the target is decoded.
AppliedPatch ApplyPatchDigesting(std::span<const std::uint8_t> reference,
                                 const std::array<std::uint8_t, Md5Length>& referenceDigest,
                                 std::span<const std::uint8_t> patch, std::size_t cap);

}  // namespace game::packages
