/*
 * Builds a release in stages, from the module images to the version answer that names them.
 * WriteRelease drives it: it checks the request and the inputs, packs the modules in memory, has
 * CheckPackages judge the result and only then writes, packages first, then siblings and patches,
 * the answer after them. The packages and their summary entries are kept in parallel lists in the
 * order of ReleaseModuleNames, and later steps match them by index. CheckModuleImages serves
 * twice: on the image files given and, through CheckPackages, on the images unpacked again from
 * the finished package.
 */
#include "tools/launcher-pack/Release.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

#include "packages/EncodedSibling.h"
#include "packages/Md5Digest.h"
#include "packages/PackageFormat.h"
#include "packages/PackageReader.h"
#include "packages/PackageWriter.h"
#include "platform/codeloader/ElfImage.h"
#include "platform/engine/FileSystem.h"
#include "tools/deploy/ChannelChanges.h"
#include "tools/launcher-pack/ChannelSigning.h"
#include "tools/launcher-pack/DebugSections.h"
#include "tools/launcher-pack/HostSymbols.h"
#include "tools/launcher-pack/InputFile.h"
#include "tools/launcher-pack/ReleaseCheck.h"

namespace game::packages::pack {

namespace {

using platform::engine::RealFileSystem;

// Counted in hexadecimal digits, not bytes: 12 of them keep 48 of the digest's 128 bits. Another
// length would give an unchanged metadata package a new tag.
constexpr std::size_t MetadataTagLength = 12;

// Counts before it looks up, so a name given twice is refused instead of the first match winning.
// The result refers into `inputs`, which must outlive it.
const ModuleInput& FindInput(const std::vector<ModuleInput>& inputs, const char* name) {
    const auto isNamed = [name](const ModuleInput& input) { return input.Name == name; };
    const auto count = std::count_if(inputs.begin(), inputs.end(), isNamed);
    if (count == 0) throw std::invalid_argument(std::string("no --module given for ") + name);
    if (count > 1) throw std::invalid_argument(std::string("--module given more than once for ") + name);
    return *std::find_if(inputs.begin(), inputs.end(), isNamed);
}

// Runs before the search for missing modules, so a misspelled Game.Cor is reported as unknown and
// not as Game.Core missing.
void RefuseUnknownModules(const std::vector<ModuleInput>& inputs) {
    for (const ModuleInput& input : inputs) {
        const bool known =
            std::any_of(std::begin(ReleaseModuleNames), std::end(ReleaseModuleNames),
                        [&](const ReleaseModuleName& name) { return input.Name == name.Module; });
        if (!known)
            throw std::invalid_argument("unknown module '" + input.Name +
                                        "': a release carries Game.Core and Game.Main");
    }
}

// Turns the parser's ElfFormatError into std::invalid_argument. The error text is appended
// straight after `subject`, which therefore has to read as the start of a sentence: module name,
// kind of image, path.
platform::codeloader::ElfFacts ReadFacts(const std::string& subject, std::span<const std::uint8_t> bytes) {
    try {
        return platform::codeloader::ReadElfImage(bytes);
    } catch (const platform::codeloader::ElfFormatError& error) {
        throw std::invalid_argument(subject + " " + error.what());
    }
}

// A module's two images, read and checked before anything of the release is written.
struct ModuleImages {
    // Points into the request's module list, which has to outlive the packing; PackModule reads
    // the module's name through it.
    const ModuleInput* Input;
    std::vector<std::uint8_t> Module;
    std::vector<std::uint8_t> Symbols;
};

// The symbol image is checked as it was given and only then replaced by the form that ships, so a
// refusal speaks of the user's file and not of a converted copy.
ModuleImages ReadModuleImages(const ModuleInput& input, SymbolSections symbols) {
    ModuleImages images{&input, ReadInputFile(input.ModuleImage), ReadInputFile(input.SymbolImage)};
    CheckModuleImages(input, images.Module, images.Symbols);
    images.Symbols = ShippedSymbolImage(images.Symbols, symbols);
    return images;
}

// A module packed in memory, checked before anything is written.
struct PackedInMemory {
    PackedModule Summary;
    ReleasedPackage Package;
};

// The digest is taken over the packed bytes and becomes part of the file name, so different bytes
// get a different name and an older package is not overwritten. Encoder settings that change the
// packed bytes change the name too, even when the images are the same.
PackedInMemory PackModule(const ModuleImages& images, const PackSettings& encoder,
                          const std::filesystem::path& assemblies) {
    const std::string& name = images.Input->Name;
    const std::vector<std::uint8_t> layout = LayoutCodePackage(images.Module, images.Symbols);
    std::vector<std::uint8_t> packed = PackWithProgress(layout, encoder, "packing " + name);
    // File is left empty here because its name needs the digest. The sizes are read now, before
    // `packed` is moved into the result.
    PackedModule summary{name, Md5Hex(packed), {}, layout.size(), packed.size()};
    summary.File = assemblies / ReleasePackageFileName(name, summary.Digest);
    return {summary, {name, summary.Digest, summary.File, std::move(packed)}};
}

// Joins all problems into one exception, one per line, so a single run shows everything that
// CheckPackages found.
void RefuseFailedChecks(std::span<const ReleasedPackage> packages, const HostSymbols& host) {
    const std::vector<std::string> problems = CheckPackages(packages, host);
    if (problems.empty()) return;
    std::string text = "the release is not written:";
    for (const std::string& problem : problems) text += "\n  " + problem;
    throw std::invalid_argument(text);
}

// The ordered JSON type keeps members in the order they are assigned here. Digests meet their
// member names by index: modules[0] goes under asmCore and modules[1] under asmMain, so `modules`
// must follow ReleaseModuleNames and hold no more entries than it does.
nlohmann::ordered_json VersionAnswer(const AnswerFields& fields, const std::vector<PackedModule>& modules,
                                     const std::string& metadataTag) {
    nlohmann::ordered_json answer;
    answer["retcode"] = 0;
    answer["platform"] = fields.Platform;
    answer["serverVersion"] = fields.ServerVersion;
    answer["resVersion"] = fields.ResVersion;
    answer["isAuditing"] = fields.IsAuditing;
    answer["isPre"] = fields.IsPre;
    answer["manifest"] = fields.Manifest;
    for (std::size_t i = 0; i < modules.size(); ++i)
        answer[ReleaseModuleNames[i].AnswerMember] = modules[i].Digest;
    answer["asmMetas"] = metadataTag;
    answer["url"] = fields.Url;
    answer["wss"] = fields.Wss;
    return answer;
}

// The packages named on the command line, checked by name before anything is written.
std::vector<PatchReference> NamedReferences(const std::vector<std::filesystem::path>& files) {
    std::vector<PatchReference> references;
    for (const auto& file : files) {
        auto reference = ReferenceOfPackageFile(file);
        if (!reference)
            throw std::invalid_argument("--patch-from " + file.string() +
                                        " is not a package file named asm_<module>_<md5>.bytes");
        references.push_back(*reference);
    }
    return references;
}

// The module's packages in the deploy folder's history, newest release first.
std::vector<PatchReference> HistoryReferences(const std::filesystem::path& deploy,
                                              const std::string& module) {
    std::vector<PatchReference> references;
    // The entry of the release being made is written after its patches, so this history does not
    // hold it yet.
    const auto releases = tools::deploy::ListReleases(deploy);
    for (auto entry = releases.rbegin(); entry != releases.rend(); ++entry) {
        const auto digest = entry->Modules.find(module);
        // A release whose entry does not name the module offers nothing to patch from.
        if (digest == entry->Modules.end()) continue;
        references.push_back(
            {module, digest->second,
             tools::deploy::AssembliesFolder(deploy) / ReleasePackageFileName(module, digest->second)});
    }
    return references;
}

// Makes one target per package and takes its old packages from the first source that applies: the
// files named in the request, else the deploy history, else the content folder. The source is
// chosen once for the whole request: if the named files are all Game.Core packages, Game.Main gets
// an empty list even when the history has older ones.
PatchSummary WriteModulePatches(const ReleaseRequest& request, const std::filesystem::path& assemblies,
                                const std::vector<PatchReference>& named,
                                std::span<const ReleasedPackage> packages) {
    std::vector<PatchTarget> targets;
    for (const ReleasedPackage& package : packages) {
        PatchTarget target{package.Module, package.Digest, package.Packed, {}};
        if (!request.PatchFrom.empty()) {
            std::copy_if(named.begin(), named.end(), std::back_inserter(target.From),
                         [&](const PatchReference& from) { return from.Module == package.Module; });
        } else if (!request.Deploy.empty()) {
            target.From = HistoryReferences(request.Deploy, package.Module);
        } else {
            // The new package already lies in this folder by now, so its digest is passed along to
            // tell it from the others.
            target.From = PackagesInFolder(assemblies, package.Module, package.Digest);
        }
        targets.push_back(std::move(target));
    }
    PatchSummary summary = WritePatches(assemblies, targets, request.PatchLimit);
    // Works on the summary WritePatches returned, so the two calls cannot change places.
    AddKeptPatches(assemblies, targets, request.PatchLimit, summary);
    return summary;
}

// Each package's encoded sibling, after the package: a server never answers with a sibling whose
// package is not there.
void WriteSiblings(const std::vector<ReleasedPackage>& packages, int level,
                   std::vector<PackedModule>& modules) {
    auto& files = RealFileSystem();
    // packages[i] and modules[i] have to be the same module, since the sibling made from one is
    // recorded in the other.
    for (std::size_t i = 0; i < packages.size(); ++i) {
        const auto sibling = EncodeSibling(packages[i].Packed, level);
        // No sibling for this package: its SiblingLength stays 0, which the summary's reader takes
        // as none written.
        if (!sibling) continue;
        auto path = packages[i].File;
        // Appends to the file name itself; the / operator would start a new path component.
        path += std::string(EncodedSiblingSuffix);
        files.WriteAtomically(path, *sibling);
        modules[i].SiblingLength = sibling->size();
    }
}

// The modules' older packages, their siblings, and the patches that lead to them.
std::vector<std::filesystem::path> PruneOlderPackages(const std::filesystem::path& assemblies,
                                                      const std::vector<PackedModule>& current) {
    auto& files = RealFileSystem();
    std::vector<std::filesystem::path> pruned;
    for (const PackedModule& module : current) {
        // For Game.Core with the current digest abc, the files that stay are the package, its
        // sibling and each asm_Game.Core_abc.from_ patch. With an older digest def,
        // asm_Game.Core_def.bytes, its sibling and the patches that lead to def are deleted.
        const std::string currentPatches = "asm_" + module.Name + "_" + module.Digest + ".from_";
        const std::string currentSibling =
            module.File.filename().string() + std::string(EncodedSiblingSuffix);
        for (const char* suffix : {"_*.bytes", "_*.patch", "_*.bytes.zst"}) {
            for (const std::string& name : files.List(assemblies, "asm_" + module.Name + suffix)) {
                // Whole paths are compared, so `assemblies` must be the same folder module.File
                // was built from; otherwise the current package would not be recognised and would
                // be deleted.
                if (assemblies / name == module.File || name.starts_with(currentPatches) ||
                    name == currentSibling)
                    continue;
                files.Delete(assemblies / name);
                pruned.push_back(assemblies / name);
            }
        }
    }
    return pruned;
}

// The highest counter a release of the deploy's history was signed with.
std::optional<std::uint64_t> HighestCounter(const std::filesystem::path& deploy) {
    // Stays empty when no release in the history carries a counter. Entries without one are passed
    // over: counters 4, none and 7 give 7.
    std::optional<std::uint64_t> highest;
    for (const auto& entry : tools::deploy::ListReleases(deploy))
        if (entry.Counter && (!highest || *entry.Counter > *highest)) highest = entry.Counter;
    return highest;
}

// A counter means something only with a key file. Without one it is ignored, both for the release
// id and for the entry, even if the request has it set.
std::optional<std::uint64_t> SignedCounter(const SigningRequest& signing) {
    if (signing.KeyFile.empty()) return std::nullopt;
    return signing.Counter;
}

// The entry after its packages, then the channel after the entry: a service never names a
// release or a package that is not there yet.
std::filesystem::path WriteDeployEntry(const ReleaseRequest& request, const std::string& id,
                                       const ReleaseSummary& summary, nlohmann::ordered_json answer) {
    tools::deploy::ReleaseEntry entry;
    entry.Id = id;
    entry.Made = tools::deploy::UtcNow();
    entry.AppVersions = request.AppVersions;
    for (const PackedModule& module : summary.Modules) entry.Modules[module.Name] = module.Digest;
    entry.AsmMetas = summary.MetadataTag;
    entry.Counter = SignedCounter(request.Signing);
    entry.Answer = std::move(answer);
    tools::deploy::WriteReleaseEntry(request.Deploy, entry);
    if (!request.Channel.empty()) {
        // An unsigned release hands Promote a default-constructed signer; a signed one hands it a
        // signer made from the request's own signing settings.
        const tools::deploy::AnswerSigner signer =
            request.Signing.KeyFile.empty() ? tools::deploy::AnswerSigner{} : SignerFor(request.Signing);
        tools::deploy::Promote(request.Deploy, request.Channel, id, signer);
    }
    return tools::deploy::ReleasesFolder(request.Deploy) / id / tools::deploy::ReleaseAnswerFileName;
}

}  // namespace

// The first call rules out foreign names, the loop missing and repeated ones; together they leave
// exactly one input per release module. FindInput is called for what it throws, and its result is
// dropped.
void CheckModuleInputs(const std::vector<ModuleInput>& inputs) {
    RefuseUnknownModules(inputs);
    for (const ReleaseModuleName& name : ReleaseModuleNames) FindInput(inputs, name.Module);
}

// PruneOlderPackages spells out the same asm_<module>_<digest> beginning by itself, and
// VerifyRelease finds packages by this name, so the form has to change in all these places
// together.
std::string ReleasePackageFileName(const std::string& module, const std::string& digest) {
    return "asm_" + module + "_" + digest + ".bytes";
}

// Splits at the first character that is not a digit, which must also be the last one and a known
// unit. "30d" splits at 2 and gives 30 * 86400 = 2592000 seconds; "1h30m" splits at 1 while its
// last character is at 4, and is refused.
std::chrono::seconds ParseDuration(const std::string& text) {
    static constexpr std::pair<char, std::int64_t> Units[] = {{'d', 86400}, {'h', 3600}, {'m', 60}, {'s', 1}};
    // For empty text both this value and text.size() - 1 are npos, so the first test below lets it
    // through and `digits > 9` refuses it. The conversion stands last in that condition because it
    // needs the digits already proven.
    const auto digits = text.empty() ? std::string::npos : text.find_first_not_of("0123456789");
    const auto unit = std::find_if(std::begin(Units), std::end(Units),
                                   [&](const auto& u) { return !text.empty() && text.back() == u.first; });
    // At most 9 digits: the product stays far inside 64 bits.
    if (digits != text.size() - 1 || digits == 0 || digits > 9 || unit == std::end(Units) ||
        std::stoll(text.substr(0, digits)) == 0)
        throw std::invalid_argument("a duration is a positive whole number and d, h, m or s ('30d'): " +
                                    text);
    return std::chrono::seconds(std::stoll(text.substr(0, digits)) * unit->second);
}

// The first '=' ends the name and the last ':' starts the symbol image, so the module path may
// itself contain either sign: "Game.Main=a:b.so:c.debug" gives the images a:b.so and c.debug.
ModuleInput ParseModuleInput(const std::string& text) {
    const std::size_t equals = text.find('=');
    const std::size_t colon = text.rfind(':');
    // The cases in turn: an empty name, no '=', no ':', the last ':' standing before the '=', an
    // empty module path, an empty symbol path.
    if (equals == 0 || equals == std::string::npos || colon == std::string::npos || colon < equals ||
        colon == equals + 1 || colon + 1 == text.size()) {
        throw std::invalid_argument("--module '" + text +
                                    "' is not of the form NAME=MODULE_IMAGE:SYMBOL_IMAGE");
    }
    return {text.substr(0, equals), text.substr(equals + 1, colon - equals - 1), text.substr(colon + 1)};
}

std::string MetadataTag(std::span<const std::uint8_t> packedMetadata) {
    return Md5Hex(packedMetadata).substr(0, MetadataTagLength);
}

// The module's build-id is known to be present before the two are compared, so a symbol image
// without one fails as a mismatch; two empty ids could otherwise pass as equal. The paths in
// `input` are used only for the messages.
void CheckModuleImages(const ModuleInput& input, std::span<const std::uint8_t> moduleImage,
                       std::span<const std::uint8_t> symbolImage) {
    const std::string moduleSubject = input.Name + ": module image " + input.ModuleImage.string();
    const std::string symbolSubject = input.Name + ": symbol image " + input.SymbolImage.string();
    const auto module = ReadFacts(moduleSubject, moduleImage);
    if (module.BuildId.empty()) throw std::invalid_argument(moduleSubject + " has no GNU build-id");
    if (!module.CarriesCode) throw std::invalid_argument(moduleSubject + " carries no code (a debug file?)");
    const auto symbols = ReadFacts(symbolSubject, symbolImage);
    if (!symbols.IsSeparateDebugFile())
        throw std::invalid_argument(symbolSubject +
                                    " is not a separate debug file (objcopy --only-keep-debug)");
    if (symbols.BuildId != module.BuildId) {
        throw std::invalid_argument(symbolSubject + " has build-id " +
                                    platform::codeloader::HexText(symbols.BuildId) + ", the module image " +
                                    platform::codeloader::HexText(module.BuildId));
    }
}

// Proves the package readable by unpacking it and walking through its images, which are then
// dropped.
void CheckMetadataPackage(const std::filesystem::path& path, std::span<const std::uint8_t> packed) {
    try {
        platform::engine::MemoryStream input;
        input.Write(packed);
        platform::engine::MemoryStream unpacked;
        Decompress(input, unpacked);
        // Reading has to start at the first unpacked byte, not where the unpacking stopped
        // writing.
        unpacked.SetPosition(0);
        const std::int32_t count = ReadSize(unpacked);
        // The handler below catches this exception as well and puts the path in front of its text.
        if (count < 0 || static_cast<std::size_t>(count) > MaxMetadataImages)
            throw std::invalid_argument("it holds " + std::to_string(count) + " images, at most 9 are read");
        for (std::int32_t i = 0; i < count; ++i) ReadImage(unpacked, ReadSize(unpacked));
    } catch (const std::exception& error) {
        throw std::invalid_argument(path.string() + " is not a metadata package: " + error.what());
    }
}

// RefuseFailedChecks divides the work: above it the request is checked and the modules are packed
// in memory, below it files are written. A new check that can refuse the release belongs above
// that call.
ReleaseSummary WriteRelease(const ReleaseRequest& request) {
    CheckModuleInputs(request.Modules);
    const bool toDeploy = !request.Deploy.empty();
    if (toDeploy && request.Prune)
        throw std::invalid_argument(
            "a deploy folder keeps every release's packages: --prune is for a release folder");
    // Checked early although the channel is used last: a bad name found only then would leave a
    // written release behind.
    if (!request.Channel.empty()) tools::deploy::CheckChannelName(request.Channel);
    // One time serves both the check here and the signing after the packing, so a long packing run
    // cannot change the verdict on an expiry.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    SigningRequest signing = request.Signing;
    const bool signs = !signing.KeyFile.empty();
    if (signs) {
        // A previous counter in the request wins. Otherwise it comes from the deploy history or
        // from the version.json in the folder, read here while that file still holds the old
        // answer.
        if (!signing.PreviousCounter)
            signing.PreviousCounter =
                toDeploy ? HighestCounter(request.Deploy) : SignedCounterOf(request.Folder / "version.json");
        // The answer does not exist yet, so an empty object is passed: a signing request that is
        // refused fails before the packing starts.
        CheckSigningRequest(nlohmann::ordered_json::object(), signing, now);
    }
    // Taken before packing, so a counter the history already holds fails before any work.
    const std::string releaseId =
        toDeploy ? tools::deploy::NextReleaseId(request.Deploy, SignedCounter(request.Signing)) : "";
    const std::vector<PatchReference> namedReferences = NamedReferences(request.PatchFrom);
    std::vector<ModuleImages> modules;
    // Goes by ReleaseModuleNames and not by the order of the --module options. This sets the order
    // of the packages and summary entries, on which the index matching and the binding check
    // depend.
    for (const ReleaseModuleName& name : ReleaseModuleNames)
        modules.push_back(ReadModuleImages(FindInput(request.Modules, name.Module), request.Symbols));

    auto& files = RealFileSystem();
    // The metadata package is checked and its tag goes into the answer, but the package itself is
    // not copied into the release.
    const std::vector<std::uint8_t> metadata = ReadInputFile(request.MetadataPackage);
    CheckMetadataPackage(request.MetadataPackage, metadata);
    const HostSymbols host = HostSymbols::Read(request.Host);

    ReleaseSummary summary;
    summary.MetadataTag = MetadataTag(metadata);
    const std::filesystem::path assemblies = toDeploy ? tools::deploy::AssembliesFolder(request.Deploy)
                                                      : request.Folder / "content" / "assemblies";
    std::vector<ReleasedPackage> packages;
    // Summary entry and package are appended in the same pass, which keeps summary.Modules[i] and
    // packages[i] the same module.
    for (const ModuleImages& images : modules) {
        PackedInMemory packed = PackModule(images, request.Encoder, assemblies);
        summary.Modules.push_back(packed.Summary);
        packages.push_back(std::move(packed.Package));
    }
    RefuseFailedChecks(packages, host);
    files.CreateDirectories(assemblies);
    for (const ReleasedPackage& package : packages) files.WriteAtomically(package.File, package.Packed);
    if (request.SiblingLevel > 0) WriteSiblings(packages, request.SiblingLevel, summary.Modules);
    // With a limit of 0 the summary's patch list stays empty, and the answer then gets no patches
    // member.
    if (request.PatchLimit > 0)
        summary.Patches = WriteModulePatches(request, assemblies, namedReferences, packages);

    auto answerJson = VersionAnswer(request.Answer, summary.Modules, summary.MetadataTag);
    if (!summary.Patches.Written.empty()) answerJson[PatchesMember] = PatchesAnswerMember(summary.Patches);
    // Signing follows the last change to the members; one added after it would not be part of what
    // was signed.
    if (signs) answerJson = SignAnswer(answerJson, signing, now);
    if (toDeploy) {
        summary.ReleaseId = releaseId;
        summary.VersionAnswer = WriteDeployEntry(request, releaseId, summary, std::move(answerJson));
        return summary;
    }
    summary.VersionAnswer = request.Folder / "version.json";
    // The span passed to the write only views this string, so it has to live until the call
    // returns.
    const std::string answer = answerJson.dump();
    files.WriteAtomically(summary.VersionAnswer,
                          std::span(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size()));
    // Deleting before the new answer is written would, if that write failed, leave the old answer
    // naming packages that are gone.
    if (request.Prune) summary.Pruned = PruneOlderPackages(assemblies, summary.Modules);
    return summary;
}

}  // namespace game::packages::pack
