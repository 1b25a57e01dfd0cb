/*
 * Builds a new package from an older cached one and a downloaded patch. HeldReference picks the
 * base package, whose digest then selects the patch address and the download name. The coroutine
 * keeps the base mapped across the request, since its bytes are read again when the patch is
 * applied. Failures of the request or the patch end in an empty result, on which LoadAsync
 * downloads the whole package.
 */
#include "launcher/PatchedPackage.h"

#include <fmt/format.h>

#include <array>
#include <exception>

#include "launcher/PackageDownload.h"
#include "launcher/PackagePatches.h"
#include "packages/Md5Digest.h"
#include "packages/PackagePatch.h"

namespace game::launcher {

namespace {

constexpr std::string_view Tag = "[LoadAssemblyAsync]";

// Digest is the text used in names; Md5 is the same value in binary, computed from the mapped
// bytes and handed on when the patch is applied.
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

platform::tasks::Task<std::optional<std::vector<std::uint8_t>>> FetchPatchedPackageAsync(PatchFetch fetch) {
    auto reference = HeldReference(fetch);
    if (!reference) co_return std::nullopt;
    const std::string url = fmt::format("{0}/assemblies/asm_{1}_{2}.from_{3}.patch", fetch.ContentServer,
                                        fetch.Module, fetch.Digest, reference->Digest);
    fetch.Log.Info(fmt::format("{0} patch: {1}", Tag, url));
    PackageDownload download(fetch.Files, fetch.Log, fetch.SandboxFolder, fetch.Module,
                             PackagePatches::DownloadName(fetch.Digest, reference->Digest), fetch.BodyCap,
                             fetch.Progress);
    // Set by either handler, so both kinds of failure share the one warning below.
    std::string failure;
    try {
        auto headers = download.StartAttempt();
        co_await fetch.Web.GetIntoAsync(url, download, std::move(headers));
        if (!download.Received()) throw packages::PatchError("the answer had no body");
        // The download is named by package digests, not by one of the patch itself, so the check
        // falls on the package built from it.
        auto patch = download.TakeUnverifiedBytes();
        if (fetch.Received) *fetch.Received += patch.size();
        auto applied =
            packages::ApplyPatchDigesting(reference->Mapping.Bytes(), reference->Md5, patch, fetch.BodyCap);
        const std::string digest = packages::ToHex(applied.Digest);
        // The throw lands in the general handler below, which drops the patch and falls back.
        if (digest != fetch.Digest) throw packages::PatchError("the patched package's MD5 is " + digest);
        download.Discard();
        co_return std::move(applied.Bytes);
    } catch (const platform::web::WebRequestException& e) {
        // Kept bytes stay for the next launch to continue, unless the server refused their range.
        if (e.ResponseCode() == 416) download.Discard();
        failure = e.what();
    } catch (const std::exception& e) {
        // An empty body, a patch that fails to apply and a digest mismatch all end here;
        // discarding makes a later launch request the patch afresh instead of continuing these
        // bytes.
        download.Discard();
        failure = e.what();
    }
    fetch.Log.Warning(fmt::format("{0} the patch could not be used, fetching the whole package: {1} ({2})",
                                  Tag, url, failure));
    co_return std::nullopt;
}

}  // namespace game::launcher
