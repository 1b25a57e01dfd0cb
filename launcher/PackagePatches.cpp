#include "launcher/PackagePatches.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

#include "launcher/PackageDownload.h"
#include "packages/Md5Digest.h"
#include "packages/PackagePatch.h"

namespace game::launcher {

namespace {

constexpr std::string_view Tag = "[LoadAssemblyAsync]";

bool IsDigest(const std::string& text) {
    return text.size() == 2 * packages::Md5Length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The name a patch's download is kept under, after "<module>_".
std::string PatchStem(const std::string& digest, const std::string& from) {
    return digest + ".from_" + from + ".patch";
}

struct Reference {
    std::string Digest;
    std::array<std::uint8_t, packages::Md5Length> Md5;
    platform::engine::FileMapping Mapping;
};

// The first listed package the cache holds whole: mapped, its bytes matching the digest its name
// gives. A listed file that does not match is left to the stale-file cleanup.
std::optional<Reference> HeldReference(PatchFetch& fetch) {
    for (const std::string& from : fetch.From) {
        auto mapped = fetch.Cache.MapIfPresent(fetch.Cache.PathOf(fetch.Module + "_" + from + ".bytes"));
        if (!mapped) continue;
        const auto md5 = packages::ComputeMd5(mapped->Bytes());
        if (packages::ToHex(md5) == from) return Reference{from, md5, std::move(*mapped)};
    }
    return std::nullopt;
}

}  // namespace

PackagePatches PackagePatches::FromAnswer(std::string_view answer) noexcept {
    PackagePatches patches;
    try {
        const auto json = nlohmann::json::parse(answer, nullptr, false);
        if (json.is_discarded() || !json.is_object() || !json.contains("patches")) return patches;
        const auto& member = json.at("patches");
        if (!member.is_object()) return patches;
        for (const auto& [module, answerMember] :
             {std::pair{"Game.Core", "asmCore"}, std::pair{"Game.Main", "asmMain"}}) {
            const auto target = json.find(answerMember);
            const auto digests = member.find(module);
            if (target == json.end() || !target->is_string() || digests == member.end() ||
                !digests->is_array())
                continue;
            Listed& listed = patches._listed[module];
            listed.Digest = target->get<std::string>();
            for (const auto& digest : *digests)
                if (digest.is_string() && IsDigest(digest.get<std::string>()))
                    listed.From.push_back(digest.get<std::string>());
        }
    } catch (const std::exception&) {
        // Out of memory while reading an optional member: no patches, the packages as always.
        patches._listed.clear();
    }
    return patches;
}

const std::vector<std::string>& PackagePatches::From(const std::string& module,
                                                     const std::string& digest) const noexcept {
    static const std::vector<std::string> None;
    const auto found = _listed.find(module);
    return found == _listed.end() || found->second.Digest != digest ? None : found->second.From;
}

std::vector<std::string> PackagePatches::StaleFilesKept(const std::string& module,
                                                        const std::string& digest) const {
    std::vector<std::string> kept;
    for (const std::string& from : From(module, digest)) {
        kept.push_back(module + "_" + from + ".bytes");
        for (auto& name : PackageDownload::StaleFilesKept(module, PatchStem(digest, from)))
            kept.push_back(std::move(name));
    }
    return kept;
}

platform::tasks::Task<std::optional<std::vector<std::uint8_t>>> FetchPatchedPackageAsync(PatchFetch fetch) {
    auto reference = HeldReference(fetch);
    if (!reference) co_return std::nullopt;
    const std::string url = fmt::format("{0}/assemblies/asm_{1}_{2}.from_{3}.patch", fetch.ContentServer,
                                        fetch.Module, fetch.Digest, reference->Digest);
    fetch.Log.Info(fmt::format("{0} patch: {1}", Tag, url));
    PackageDownload download(fetch.Files, fetch.Log, fetch.SandboxFolder, fetch.Module,
                             PatchStem(fetch.Digest, reference->Digest), fetch.BodyCap, fetch.Progress);
    std::string failure;
    try {
        auto headers = download.StartAttempt();
        co_await fetch.Web.GetIntoAsync(url, download, std::move(headers));
        if (!download.Received()) throw packages::PatchError("the answer had no body");
        auto package = packages::ApplyPatch(reference->Mapping.Bytes(), reference->Md5, download.TakeBytes(),
                                            fetch.BodyCap);
        const std::string digest = packages::Md5Hex(package);
        if (digest != fetch.Digest) throw packages::PatchError("the patched package's MD5 is " + digest);
        download.Discard();
        co_return package;
    } catch (const platform::web::WebRequestException& e) {
        // Kept bytes stay for the next launch to continue, unless the server refused their range.
        if (e.ResponseCode() == 416) download.Discard();
        failure = e.what();
    } catch (const std::exception& e) {
        download.Discard();
        failure = e.what();
    }
    fetch.Log.Warning(fmt::format("{0} the patch could not be used, fetching the whole package: {1} ({2})",
                                  Tag, url, failure));
    co_return std::nullopt;
}

}  // namespace game::launcher
