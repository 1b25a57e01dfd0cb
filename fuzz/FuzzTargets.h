// FuzzTargets: the fuzzing suite's entry points, one per decoder of untrusted bytes, and the one
// table that names them.
//
// An entry takes any bytes and drives its decoder the way the launcher does, then checks the
// decoder's contract. It returns FuzzAccepted when the decoder took the input, FuzzRefused when
// it refused it with one of its documented failures (always with a text). A broken contract is a
// finding: the entry throws FuzzFinding, and any other exception that escapes (one the decoder
// does not document) is a finding too. Entries keep no state between calls and may run on any
// thread. The same entries serve the libFuzzer binaries (fuzz preset) and the replay test
// (ordinary build), so an input that ever failed fails the same way in both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace game::fuzz {

inline constexpr int FuzzAccepted = 0;
inline constexpr int FuzzRefused = 1;

using FuzzEntry = int (*)(const std::uint8_t* data, std::size_t size);

// The chunk stream through Decompress and ChunkReader, which must agree, and the writer's round trip.
int FuzzChunkStream(const std::uint8_t* data, std::size_t size);
// An unpacked layout read as a code package and as a metadata package.
int FuzzPackageImages(const std::uint8_t* data, std::size_t size);
// ReadMetadataImage, which answers every input and writes an accepted one back byte for byte.
int FuzzMetadataImage(const std::uint8_t* data, std::size_t size);
// ReadElfImage and the build-id note search.
int FuzzElfImage(const std::uint8_t* data, std::size_t size);
// The version service's answer read as a VersionInfo record.
int FuzzVersionInfo(const std::uint8_t* data, std::size_t size);
// The error line of a web request failure and the report address, which never refuse.
int FuzzLaunchReport(const std::uint8_t* data, std::size_t size);
// A signed release's statement text and signature text (base64).
int FuzzReleaseStatement(const std::uint8_t* data, std::size_t size);
// A package patch applied to a reference, and the patch writer's round trip.
int FuzzPackagePatch(const std::uint8_t* data, std::size_t size);

struct FuzzTarget {
    // The target's folder under fuzz/corpus and fuzz/crashes, and its binary "<Name>_fuzz".
    std::string_view Name;
    FuzzEntry Entry;
};

inline constexpr FuzzTarget FuzzTargets[] = {
    {"chunk_stream", &FuzzChunkStream},           {"package_images", &FuzzPackageImages},
    {"metadata_image", &FuzzMetadataImage},       {"elf_image", &FuzzElfImage},
    {"version_info", &FuzzVersionInfo},           {"launch_report", &FuzzLaunchReport},
    {"release_statement", &FuzzReleaseStatement}, {"package_patch", &FuzzPackagePatch},
};

}  // namespace game::fuzz
