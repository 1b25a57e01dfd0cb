// Release: a whole release folder from the game's code modules, the version service's answer and
// the content server's files, as `launcher-pack release` writes it:
//
//   <release>/version.json                                the version answer, one JSON object
//   <release>/content/assemblies/asm_<module>_<md5>.bytes  one code package per module
//   <release>/content/assemblies/asm_<module>_<md5>.from_<old md5>.patch  patches (ReleasePatches.h)
//   <release>/content/assemblies/asm_<module>_<md5>.bytes.zst  the package's encoded sibling for
//                                                        the wire (packages/EncodedSibling.h)
//
// <md5> is the digest of the packed file (what asmCore and asmMain name); asmMetas is a tag of the
// app's shipped metadata package (MetadataTag), so a new metadata package makes the launcher take
// a new copy of it. The content folder can be served by any static web server (a sibling only
// reaches devices through a server configured to answer with it, as deploy/nginx is). The patches from
// earlier packages of a changed module are written with the packages and listed in the answer's
// member "patches", inside the signed statement when the release is signed.
//
// With a deploy folder instead (tools/deploy/DeployLayout.h), the packages go to its shared
// content/assemblies/, the answer to a new immutable entry releases/<id>/ (id: the signed counter,
// else the next number), and a channel, when named, is pointed at it (as `promote` does). Nothing
// is pruned there: older releases' packages stay for rollbacks.
//
// Nothing is written before the packages pass the checks of ReleaseCheck.h against the host.
// Every file is written atomically, the packages before version.json: a version service that
// reads the answer afresh never names a package that is not there yet. Pruning (optional) removes
// the modules' older packages only after the new answer is in place.
//
// Works on the calling thread; keeps nothing between calls.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "packages/EncodedSibling.h"
#include "tools/deploy/DeployLayout.h"
#include "tools/launcher-pack/DebugSections.h"
#include "tools/launcher-pack/PackSettings.h"
#include "tools/launcher-pack/ReleasePatches.h"
#include "tools/launcher-pack/ReleaseSigning.h"

namespace game::packages::pack {

// The modules a release carries, in loading order, with the version answer's member for each.
struct ReleaseModuleName {
    const char* Module;
    const char* AnswerMember;
};
inline constexpr ReleaseModuleName ReleaseModuleNames[] = {{"Game.Core", "asmCore"},
                                                           {"Game.Main", "asmMain"}};

struct ModuleInput {
    std::string Name;
    std::filesystem::path ModuleImage;  // the stripped shared object
    std::filesystem::path SymbolImage;  // its separate debug file (same build-id)
};

// Reads "NAME=MODULE_IMAGE:SYMBOL_IMAGE" (the symbol image path is what follows the last ':').
// Throws std::invalid_argument naming the expected form when the text is not of it.
ModuleInput ParseModuleInput(const std::string& text);

// Checks that `inputs` name Game.Core and Game.Main once each and nothing else. Throws
// std::invalid_argument saying which module is missing, given twice or unknown.
void CheckModuleInputs(const std::vector<ModuleInput>& inputs);

// The version answer's members other than the package identifiers.
struct AnswerFields {
    std::int32_t Platform = 0;
    std::string ServerVersion = "1.0.0";
    std::int32_t ResVersion = 0;
    std::int32_t IsAuditing = 0;
    std::int32_t IsPre = 0;
    std::string Manifest;
    std::string Url;
    std::string Wss;
};

// "30d", "12h", "45m" or "90s": a whole positive number of days, hours, minutes or seconds. Throws
// std::invalid_argument naming the expected form otherwise.
std::chrono::seconds ParseDuration(const std::string& text);

struct ReleaseRequest {
    std::vector<ModuleInput> Modules;
    std::filesystem::path MetadataPackage;
    AnswerFields Answer;
    PackSettings Encoder;
    std::filesystem::path Folder;  // a release folder, or empty with Deploy
    bool Prune = false;
    // A deploy folder instead of Folder; the channel to point at the release (empty: none); the app
    // versions the release serves.
    std::filesystem::path Deploy;
    std::string Channel;
    tools::deploy::AppVersionRange AppVersions;
    // The host the modules must bind against: the player executable or its host libraries.
    std::vector<std::filesystem::path> Host;
    // With a key file, the answer is signed last (ReleaseSigning.h); without PreviousCounter, the
    // counter of the answer the folder holds now is the one to stay above.
    SigningRequest Signing;
    // At most this many patches per module (0: none), from the packages in PatchFrom (named
    // "asm_<module>_<md5>.bytes"), else from the last releases of the deploy folder's history,
    // else from the module's other packages in the content folder.
    std::size_t PatchLimit = DefaultPatchLimit;
    std::vector<std::filesystem::path> PatchFrom;
    SymbolSections Symbols = SymbolSections::Plain;
    // The level of the packages' encoded siblings (0: none). A sibling is written beside its
    // package, after it, when it saves enough, and is not listed in the answer.
    int SiblingLevel = DefaultSiblingLevel;
};

struct PackedModule {
    std::string Name;
    std::string Digest;
    std::filesystem::path File;
    std::size_t UnpackedLength = 0;
    std::size_t PackedLength = 0;
    // The encoded sibling's length; 0 when none was written.
    std::size_t SiblingLength = 0;
};

struct ReleaseSummary {
    std::vector<PackedModule> Modules;  // in loading order
    std::string MetadataTag;
    std::filesystem::path VersionAnswer;
    PatchSummary Patches;
    std::vector<std::filesystem::path> Pruned;
    std::string ReleaseId;  // with a deploy folder: the new entry's id
};

// "asm_<module>_<digest>.bytes", the package's name in the content folder.
std::string ReleasePackageFileName(const std::string& module, const std::string& digest);

// The tag of a packed metadata package: the first 12 digits of its MD5 digest.
std::string MetadataTag(std::span<const std::uint8_t> packedMetadata);

// Checks that the module image is a shared object with a build-id and code, and the symbol image
// its separate debug file with the same build-id, as the code loader will. On failure throws
// std::invalid_argument saying which file is wrong and how.
void CheckModuleImages(const ModuleInput& input, std::span<const std::uint8_t> moduleImage,
                       std::span<const std::uint8_t> symbolImage);

// Checks that the bytes unpack to a metadata package of at most nine images. On failure throws
// std::invalid_argument naming `path`.
void CheckMetadataPackage(const std::filesystem::path& path, std::span<const std::uint8_t> packed);

// Writes the release. On success returns what was written; on failure (a module missing, named
// Writes the release. On success returns what was written; on failure (a module missing, named
// twice or unknown, a PatchFrom file not named as a package, an image or the metadata package not
// what it should be, a package that fails a release check, a file system failure) throws
// std::invalid_argument (a failed check: every problem, one per line), SigningRefused (a counter or
// expiry a device would trip over) or FileSystemError, and the folder keeps the last complete
// version answer.
ReleaseSummary WriteRelease(const ReleaseRequest& request);

}  // namespace game::packages::pack
