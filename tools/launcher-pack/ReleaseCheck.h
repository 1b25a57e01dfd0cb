// ReleaseCheck: what must hold of a release's code packages before any player meets them, checked
// by `launcher-pack verify` on a release folder and by `release` before it writes anything:
//
//   - the package's MD5 digest is the one that names it (its file and the version answer);
//   - it unpacks into a module image and a symbol image of the same build-id;
//   - the module's name note (the name its reflection table declares) is the module it is
//     released as, so Game.Core and Game.Main cannot be swapped;
//   - every library the module needs is loaded with the host, and every symbol it must have bound
//     is exported by the host or, for Game.Main, by Game.Core: a module built against another
//     Game.Core or another host is refused here instead of failing on a device.
//
// Works on the calling thread; keeps nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tools/launcher-pack/HostSymbols.h"

namespace game::packages::pack {

struct ReleasedPackage {
    std::string Module;          // as the release names it: "Game.Core"
    std::string Digest;          // the digest that names the package
    std::filesystem::path File;  // where it lies (or will), for the texts
    std::vector<std::uint8_t> Packed;
};

// Checks the packages, given in loading order. Returns one text per problem found, in order, each
// naming the package file and the module; empty when the packages are sound.
std::vector<std::string> CheckPackages(std::span<const ReleasedPackage> packages, const HostSymbols& host);

// What verify found in a release folder.
struct ReleaseVerdict {
    std::vector<ReleasedPackage> Packages;  // those whose files could be read, in loading order
    std::vector<std::string> Problems;      // empty when the release is sound
};

// Reads the release folder's version.json and the code packages it names from content/assemblies,
// and checks them. A package the answer names that is not there, or an answer member that is not
// a digest, is a problem, and so is a patch the answer lists that is not there or does not join
// the packages its name says (ReleasePatches.h), or a package's encoded sibling that does not
// decode to it exactly (packages/EncodedSibling.h); an answer that cannot be read at all throws
// std::invalid_argument.
ReleaseVerdict VerifyRelease(const std::filesystem::path& folder, const HostSymbols& host);

}  // namespace game::packages::pack
