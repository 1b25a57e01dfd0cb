#include "tools/launcher-pack/ReleasePatches.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "packages/Md5Digest.h"
#include "packages/PackagePatch.h"
#include "platform/engine/FileSystem.h"
#include "tools/launcher-pack/InputFile.h"
#include "tools/launcher-pack/Release.h"

namespace game::packages::pack {

namespace {

using platform::engine::RealFileSystem;

bool IsDigest(std::string_view text) {
    return text.size() == 2 * Md5Length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::filesystem::file_time_type ModifiedAt(const std::filesystem::path& file) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(file, error);
    return error ? std::filesystem::file_time_type::min() : time;
}

// The patch from one reference, or why there is none.
std::optional<std::string> WritePatch(const std::filesystem::path& assemblies, const PatchTarget& target,
                                      const PatchReference& from, PatchSummary& summary) {
    if (from.Module != target.Module) return "it is a package of " + from.Module;
    const std::filesystem::path file =
        assemblies / ReleasePatchFileName(target.Module, target.Digest, from.Digest);
    auto& files = RealFileSystem();
    std::vector<std::uint8_t> patch;
    if (files.Exists(file)) {
        patch = ReadInputFile(file);
    } else {
        const std::vector<std::uint8_t> reference = ReadInputFile(from.File);
        if (Md5Hex(reference) != from.Digest)
            return from.File.string() + " does not match the digest in its name";
        patch = MakePatch(reference, target.Packed);
    }
    if (static_cast<double>(patch.size()) > MaxPatchShare * static_cast<double>(target.Packed.size())) {
        return fmt::format("its patch of {} bytes is above {:.0f}% of the {}-byte package", patch.size(),
                           MaxPatchShare * 100, target.Packed.size());
    }
    if (!files.Exists(file)) files.WriteAtomically(file, patch);
    summary.Written.push_back({target.Module, from.Digest, file, patch.size()});
    return std::nullopt;
}

}  // namespace

std::string ReleasePatchFileName(const std::string& module, const std::string& newDigest,
                                 const std::string& oldDigest) {
    return "asm_" + module + "_" + newDigest + ".from_" + oldDigest + ".patch";
}

std::optional<PatchReference> ReferenceOfPackageFile(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    for (const ReleaseModuleName& module : ReleaseModuleNames) {
        const std::string prefix = std::string("asm_") + module.Module + "_";
        if (!name.starts_with(prefix) || !name.ends_with(".bytes")) continue;
        const std::string digest = name.substr(prefix.size(), name.size() - prefix.size() - 6);
        if (IsDigest(digest)) return PatchReference{module.Module, digest, file};
    }
    return std::nullopt;
}

std::vector<PatchReference> PackagesInFolder(const std::filesystem::path& assemblies,
                                             const std::string& module, const std::string& currentDigest) {
    std::vector<PatchReference> found;
    if (!std::filesystem::is_directory(assemblies)) return found;
    for (const std::string& name : RealFileSystem().List(assemblies, "asm_" + module + "_*.bytes")) {
        auto reference = ReferenceOfPackageFile(assemblies / name);
        if (reference && reference->Module == module && reference->Digest != currentDigest)
            found.push_back(*reference);
    }
    std::stable_sort(found.begin(), found.end(), [](const PatchReference& a, const PatchReference& b) {
        return ModifiedAt(a.File) > ModifiedAt(b.File);
    });
    return found;
}

PatchSummary WritePatches(const std::filesystem::path& assemblies, std::span<const PatchTarget> targets,
                          std::size_t limit) {
    PatchSummary summary;
    for (const PatchTarget& target : targets) {
        std::vector<std::string> seen{target.Digest};
        for (const PatchReference& from : target.From) {
            if (seen.size() > limit) break;
            if (std::find(seen.begin(), seen.end(), from.Digest) != seen.end()) continue;
            seen.push_back(from.Digest);
            if (auto why = WritePatch(assemblies, target, from, summary))
                summary.Skipped.push_back({target.Module, from.Digest, *why});
        }
    }
    return summary;
}

void AddKeptPatches(const std::filesystem::path& assemblies, std::span<const PatchTarget> targets,
                    std::size_t limit, PatchSummary& summary) {
    if (!std::filesystem::is_directory(assemblies)) return;
    for (const PatchTarget& target : targets) {
        const std::string prefix = "asm_" + target.Module + "_" + target.Digest + ".from_";
        std::vector<WrittenPatch> kept;
        for (const std::string& name : RealFileSystem().List(assemblies, prefix + "*.patch")) {
            const std::string from = name.substr(prefix.size(), name.size() - prefix.size() - 6);
            const bool listed = std::any_of(
                summary.Written.begin(), summary.Written.end(),
                [&](const auto& patch) { return patch.Module == target.Module && patch.FromDigest == from; });
            if (IsDigest(from) && !listed)
                kept.push_back(
                    {target.Module, from, assemblies / name, std::filesystem::file_size(assemblies / name)});
        }
        std::stable_sort(kept.begin(), kept.end(), [](const WrittenPatch& a, const WrittenPatch& b) {
            return ModifiedAt(a.File) > ModifiedAt(b.File);
        });
        auto count = std::count_if(summary.Written.begin(), summary.Written.end(),
                                   [&](const WrittenPatch& patch) { return patch.Module == target.Module; });
        for (WrittenPatch& patch : kept) {
            if (static_cast<std::size_t>(count++) >= limit) break;
            summary.Written.push_back(std::move(patch));
        }
    }
}

std::vector<std::string> CheckListedPatches(const std::filesystem::path& assemblies,
                                            const nlohmann::json& answer,
                                            const std::map<std::string, std::string>& packages) {
    const auto member = answer.find(PatchesMember);
    if (member == answer.end()) return {};
    if (!member->is_object()) return {"the answer's patches member is not an object of module -> digests"};
    std::vector<std::string> problems;
    for (const auto& [module, digests] : member->items()) {
        const auto package = packages.find(module);
        if (package == packages.end() || !digests.is_array()) {
            problems.push_back("the answer lists patches for " + module + ", which is not a module it names");
            continue;
        }
        for (const auto& from : digests) {
            if (!from.is_string() || !IsDigest(from.get<std::string>())) {
                problems.push_back(module + ": a listed patch's digest is not an MD5 digest: " + from.dump());
                continue;
            }
            const auto file =
                assemblies / ReleasePatchFileName(module, package->second, from.get<std::string>());
            try {
                const PatchHeader header = ReadPatchHeader(ReadInputFile(file));
                if (ToHex(header.ReferenceDigest) != from.get<std::string>() ||
                    ToHex(header.TargetDigest) != package->second)
                    problems.push_back(module + ": " + file.string() +
                                       " joins other packages than its name says");
            } catch (const std::exception& error) {
                problems.push_back(module + ": the listed patch cannot be read: " + error.what());
            }
        }
    }
    return problems;
}

nlohmann::ordered_json PatchesAnswerMember(const PatchSummary& summary) {
    nlohmann::ordered_json member = nlohmann::ordered_json::object();
    for (const WrittenPatch& patch : summary.Written) member[patch.Module].push_back(patch.FromDigest);
    return member;
}

}  // namespace game::packages::pack
