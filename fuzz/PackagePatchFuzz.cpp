// The package patch's fuzz entry. The first two bytes (little-endian) give the reference's length,
// the reference follows, and the rest is taken as a patch of it: ApplyPatch either gives exactly
// the target length its header states or throws PatchError with a text, and never yields more
// than the cap. The same bytes are then patched the other way (the rest as a target) and must come
// back unchanged.
#include <algorithm>
#include <cstdint>
#include <span>

#include "fuzz/FuzzFinding.h"
#include "fuzz/FuzzTargets.h"
#include "packages/PackagePatch.h"

namespace game::fuzz {

namespace {

constexpr std::size_t Cap = std::size_t{1} << 20;
// The fastest level: the round trip checks the format, not the encoder's search.
constexpr int RoundTripLevel = 1;

}  // namespace

int FuzzPackagePatch(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return FuzzRefused;
    const std::span<const std::uint8_t> input(data + 2, size - 2);
    const std::size_t referenceLength = std::min<std::size_t>(data[0] | (data[1] << 8), input.size());
    const auto reference = input.first(referenceLength);
    const auto rest = input.subspan(referenceLength);

    const auto made = packages::MakePatch(reference, rest, RoundTripLevel);
    Require(packages::ApplyPatch(reference, made, Cap) == std::vector<std::uint8_t>(rest.begin(), rest.end()),
            "a patch made from a reference gives its target back unchanged");
    try {
        const auto header = packages::ReadPatchHeader(rest);
        const auto applied =
            packages::ApplyPatchDigesting(reference, packages::ComputeMd5(reference), rest, Cap);
        Require(applied.Bytes.size() == header.TargetLength,
                "a patch gives exactly the length its header states");
        Require(applied.Bytes.size() <= Cap, "a patch never yields more than the cap");
        Require(applied.Digest == packages::ComputeMd5(applied.Bytes), "the digest is the MD5 of the target");
        return FuzzAccepted;
    } catch (const packages::PatchError& error) {
        Require(*error.what() != '\0', "a refused patch has a text");
        return FuzzRefused;
    }
}

}  // namespace game::fuzz
