// ReleasePatches: the patches a release writes beside its packages, so that a device holding an
// earlier package of a module fetches only what changed (packages/PackagePatch.h).
//
//   <release>/content/assemblies/asm_<module>_<new md5>.from_<old md5>.patch
//
// A patch is named by the two packages it joins and never changes once written. A module's
// patches start from the packages of earlier releases (the ones given, else those of the deploy
// folder's last releases, else the module's other packages already in the content folder, newest
// first), at most `Limit` of them; a package whose
// bytes do not match the digest in its name is passed over, and a patch larger than
// MaxPatchShare of the new package is not written (the package itself is then the better fetch).
// The version answer lists what was written in its member "patches": module -> old digests.
//
// Works on the calling thread; keeps nothing between calls.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace game::packages::pack {

inline constexpr const char* PatchesMember = "patches";
inline constexpr std::size_t DefaultPatchLimit = 3;
// A patch above 60% of its package saves too little to be worth a second request.
inline constexpr double MaxPatchShare = 0.6;

// "asm_<module>_<new digest>.from_<old digest>.patch".
std::string ReleasePatchFileName(const std::string& module, const std::string& newDigest,
                                 const std::string& oldDigest);

// A package a release starts patches from, and the digest its name gives.
struct PatchReference {
    std::string Module;
    std::string Digest;
    std::filesystem::path File;
};

// The package file's module and digest, when its name is "asm_<module>_<md5>.bytes" for one of the
// release's modules and a digest of 32 lower-case hexadecimal digits; none otherwise.
std::optional<PatchReference> ReferenceOfPackageFile(const std::filesystem::path& file);

// The other packages of `module` lying in `assemblies` (none when it does not exist), newest
// first, without `currentDigest`.
std::vector<PatchReference> PackagesInFolder(const std::filesystem::path& assemblies,
                                             const std::string& module, const std::string& currentDigest);

struct WrittenPatch {
    std::string Module;
    std::string FromDigest;
    std::filesystem::path File;
    std::size_t Length = 0;
};

struct SkippedPatch {
    std::string Module;
    std::string FromDigest;
    std::string Why;
};

struct PatchSummary {
    std::vector<WrittenPatch> Written;
    std::vector<SkippedPatch> Skipped;
};

// A new package of a release and the packages its patches start from.
struct PatchTarget {
    std::string Module;
    std::string Digest;
    std::span<const std::uint8_t> Packed;
    std::vector<PatchReference> From;
};

// Writes the patches of each target into `assemblies`, at most `limit` per module, each file
// atomically (one that already exists is the same patch and stays). On success returns what was
// written and what was passed over and why; on a file system failure throws FileSystemError, the
// patches written so far staying (they are named by what they join, so none is ever wrong).
PatchSummary WritePatches(const std::filesystem::path& assemblies, std::span<const PatchTarget> targets,
                          std::size_t limit);

// Adds to `summary` the patches to each target that lie in `assemblies` from earlier releases
// (written when the target was new, their references since pruned), newest first, while the
// target's module has fewer than `limit` listed: a module that did not change keeps its patches.
void AddKeptPatches(const std::filesystem::path& assemblies, std::span<const PatchTarget> targets,
                    std::size_t limit, PatchSummary& summary);

// The problems of the patches `answer` lists (its member "patches") for `packages` (module ->
// digest): a member of another shape, a listed patch whose file in `assemblies` cannot be read, or
// whose header does not join the listed package to the answer's. Empty when there are none or all
// are sound. Devices fetch the whole package for any of these, at the cost of a request.
std::vector<std::string> CheckListedPatches(const std::filesystem::path& assemblies,
                                            const nlohmann::json& answer,
                                            const std::map<std::string, std::string>& packages);

// The answer member "patches" for what was written: module -> old digests, in the order written.
nlohmann::ordered_json PatchesAnswerMember(const PatchSummary& summary);

}  // namespace game::packages::pack
