/*
 * Judges finished packages: each is unpacked, its module examined and its symbols bound against
 * the host and the modules before it. CheckPackages does this on bytes in memory, so it serves
 * WriteRelease before anything is written as well as VerifyRelease, which first loads the packages
 * a version.json names and afterwards checks siblings and patches on disk. Findings are gathered
 * as text in one list, so one bad package does not hide the next. Packages must come in loading
 * order, since that decides which exports count as available.
 */
#include "tools/launcher-pack/ReleaseCheck.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "packages/EncodedBodyDecoder.h"
#include "packages/EncodedSibling.h"
#include "packages/Md5Digest.h"
#include "packages/PackageReader.h"
#include "platform/codeloader/DynamicSymbols.h"
#include "platform/codeloader/ElfImage.h"
#include "platform/codeloader/SymbolName.h"
#include "platform/engine/FileSystem.h"
#include "tools/launcher-pack/InputFile.h"
#include "tools/launcher-pack/Release.h"

namespace game::packages::pack {

namespace {

using platform::codeloader::DynamicSymbols;
using platform::engine::MemoryStream;

// Owns copies of both images, so it stays valid after the stream they were unpacked into is gone.
struct UnpackedImages {
    std::vector<std::uint8_t> Module;
    std::vector<std::uint8_t> Symbols;
};

// Throws when the bytes do not unpack or do not hold a code package; CheckPackages turns that into
// a problem.
UnpackedImages Unpack(std::span<const std::uint8_t> packed) {
    MemoryStream input;
    input.Write(packed);
    MemoryStream unpacked;
    Decompress(input, unpacked);
    unpacked.SetPosition(0);
    const CodePackageImages images = ReadCodePackageImages(unpacked);
    return {{images.ModuleImage.begin(), images.ModuleImage.end()},
            {images.SymbolImage.begin(), images.SymbolImage.end()}};
}

// The module's own checks: its name, its build-id pair, and its dynamic symbols to bind.
std::optional<DynamicSymbols> CheckModule(const ReleasedPackage& package, const UnpackedImages& images,
                                          std::vector<std::string>& problems) {
    const std::string subject = package.File.string();
    try {
        // Both paths are the package file, because the images come out of it and the messages
        // should name a file that exists in the release.
        CheckModuleImages({package.Module, package.File, package.File}, images.Module, images.Symbols);
        // A missing or different name is recorded without ending the check: the symbols are still
        // returned, so binding problems show up in the same run.
        const std::string declared = platform::codeloader::ReadElfImage(images.Module).ModuleName;
        if (declared.empty()) {
            problems.push_back(subject + " holds a module without a name note, released as " +
                               package.Module + " (is it declared with CODELOADER_EXPORT_MODULE?)");
        } else if (declared != package.Module) {
            problems.push_back(subject + " holds the module " + declared + ", released as " + package.Module);
        }
        return platform::codeloader::ReadDynamicSymbols(images.Module);
    } catch (const platform::codeloader::ElfFormatError& error) {
        // Errors from CheckModuleImages arrive as std::invalid_argument with the file already
        // named and go to the handler below. An ElfFormatError comes from the direct reads here
        // and lacks the subject, which is added.
        problems.push_back(package.Module + ": module image in " + subject + " " + error.what());
        return std::nullopt;
    } catch (const std::exception& error) {
        problems.push_back(error.what());
        return std::nullopt;
    }
}

// Which modules loaded before this one a text names as providers, besides the host.
std::string Providers(std::span<const ReleasedPackage> earlier) {
    // For the first module the text is "which the host does not export"; for Game.Main after
    // Game.Core it is "which neither Game.Core nor the host exports".
    if (earlier.empty()) return "which the host does not export";
    std::string names;
    for (const ReleasedPackage& package : earlier) names += (names.empty() ? "" : " nor ") + package.Module;
    return "which neither " + names + " nor the host exports";
}

// Needed libraries must come from the host, while undefined symbols may also come from an earlier
// module. A symbol that only a later module exports is a problem: Game.Core cannot lean on
// Game.Main.
void CheckBinding(const ReleasedPackage& package, std::span<const ReleasedPackage> earlier,
                  const DynamicSymbols& symbols, const std::unordered_set<std::string>& earlierExports,
                  const HostSymbols& host, std::vector<std::string>& problems) {
    for (const std::string& library : symbols.Needed) {
        if (!host.Loads(library))
            problems.push_back(package.Module + " needs the library " + library +
                               ", which the host does not load");
    }
    for (const std::string& symbol : symbols.Undefined) {
        // The lookup uses the symbol as the image spells it; the readable form is made for the
        // message only.
        if (host.Exports(symbol) || earlierExports.contains(symbol)) continue;
        problems.push_back(package.Module + " needs " + platform::codeloader::SymbolWithReadableName(symbol) +
                           ", " + Providers(earlier));
    }
}

// The text goes into a file name next, so exactly 32 characters of 0-9 and a-f are let through;
// upper-case digits, separators and dots are not.
bool IsDigest(const std::string& text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// A sibling that is not its package costs every device that gets it one rung of the ladder.
void CheckSibling(const ReleasedPackage& package, std::vector<std::string>& problems) {
    auto path = package.File;
    path += std::string(EncodedSiblingSuffix);
    // Siblings are optional, so a package without one is no problem.
    if (!std::filesystem::exists(path)) return;
    try {
        const auto sibling = ReadInputFile(path);
        EncodedBodyDecoder decoder(package.Packed.size());
        std::size_t at = 0;
        bool same = true;
        // Decoded pieces are compared as they arrive, each at offset `at`. The offset advances
        // even after a difference, so the total length can still be judged at the end.
        decoder.Decode(sibling, [&](std::span<const std::uint8_t> bytes) {
            same = same && std::equal(bytes.begin(), bytes.end(),
                                      package.Packed.begin() + static_cast<std::ptrdiff_t>(at));
            at += bytes.size();
        });
        // Equal bytes alone are not enough: a sibling that decodes to the first 60 bytes of a
        // 100-byte package leaves `same` true, and `at`, being 60, gives it away.
        if (!decoder.Complete() || at != package.Packed.size() || !same)
            problems.push_back(path.string() + " does not decode to its package " + package.File.string());
    } catch (const std::exception& error) {
        problems.push_back(path.string() + " does not decode to its package: " + error.what());
    }
}

}  // namespace

std::vector<std::string> CheckPackages(std::span<const ReleasedPackage> packages, const HostSymbols& host) {
    std::vector<std::string> problems;
    std::unordered_set<std::string> earlierExports;
    for (std::size_t i = 0; i < packages.size(); ++i) {
        const ReleasedPackage& package = packages[i];
        const std::string digest = Md5Hex(package.Packed);
        // A wrong digest does not end the checks of this package. On the release path the digest
        // was just computed from these bytes, so this matters for files read back from a folder.
        if (digest != package.Digest) {
            problems.push_back(package.File.string() + " has the MD5 digest " + digest + ", not " +
                               package.Digest + " that names it");
        }
        UnpackedImages images;
        try {
            images = Unpack(package.Packed);
        } catch (const std::exception& error) {
            problems.push_back(package.File.string() +
                               " does not unpack into a code package: " + error.what());
            // A package skipped here or after CheckModule adds no exports, so later modules may be
            // reported for symbols it would have provided. Those problems can vanish once this one
            // is solved.
            continue;
        }
        const auto symbols = CheckModule(package, images, problems);
        if (!symbols) continue;
        CheckBinding(package, packages.first(i), *symbols, earlierExports, host, problems);
        // Added only after the module's own binding check, so each module sees the exports of
        // those before it.
        earlierExports.insert(symbols->Exported.begin(), symbols->Exported.end());
    }
    return problems;
}

// Only an unreadable version.json is thrown from here; a bad member or a missing package becomes a
// problem, and the remaining modules are still checked.
ReleaseVerdict VerifyRelease(const std::filesystem::path& folder, const HostSymbols& host) {
    const std::filesystem::path answerPath = folder / "version.json";
    nlohmann::json answer;
    try {
        const auto bytes = ReadInputFile(answerPath);
        answer = nlohmann::json::parse(bytes.begin(), bytes.end());
    } catch (const std::exception& error) {
        throw std::invalid_argument(answerPath.string() +
                                    " cannot be read as a version answer: " + error.what());
    }
    ReleaseVerdict verdict;
    for (const ReleaseModuleName& name : ReleaseModuleNames) {
        // On JSON that is not an object, find returns end(), so an answer that is an array or a
        // number is reported here for each module.
        const auto member = answer.find(name.AnswerMember);
        if (member == answer.end() || !member->is_string() || !IsDigest(member->get<std::string>())) {
            verdict.Problems.push_back(answerPath.string() + ": " + name.AnswerMember +
                                       " is not an MD5 digest (32 lower-case hexadecimal digits)");
            continue;
        }
        ReleasedPackage package{name.Module, member->get<std::string>(), {}, {}};
        package.File =
            folder / "content" / "assemblies" / ReleasePackageFileName(name.Module, package.Digest);
        try {
            package.Packed = ReadInputFile(package.File);
        } catch (const std::exception& error) {
            verdict.Problems.push_back(std::string(name.Module) +
                                       ": the package the answer names cannot be read: " + error.what());
            continue;
        }
        // Modules that failed above are absent, so this list may be shorter than
        // ReleaseModuleNames, but it keeps the loading order CheckPackages needs.
        verdict.Packages.push_back(std::move(package));
    }
    const auto problems = CheckPackages(verdict.Packages, host);
    verdict.Problems.insert(verdict.Problems.end(), problems.begin(), problems.end());
    // Done here and not in CheckPackages, because on the release path no sibling has been written
    // when that runs.
    for (const ReleasedPackage& package : verdict.Packages) CheckSibling(package, verdict.Problems);
    // Holds just the packages that could be read, so the listed patches are checked against
    // digests whose files are present.
    std::map<std::string, std::string> digests;
    for (const ReleasedPackage& package : verdict.Packages) digests[package.Module] = package.Digest;
    const auto patchProblems = CheckListedPatches(folder / "content" / "assemblies", answer, digests);
    verdict.Problems.insert(verdict.Problems.end(), patchProblems.begin(), patchProblems.end());
    return verdict;
}

}  // namespace game::packages::pack
