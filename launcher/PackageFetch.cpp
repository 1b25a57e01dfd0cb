#include "launcher/PackageFetch.h"

#include <fmt/format.h>

#include <memory>
#include <stdexcept>

#include "launcher/CacheWrites.h"
#include "launcher/DownloadProgress.h"
#include "launcher/EarlyPackageDecode.h"
#include "launcher/PackageDownload.h"
#include "launcher/PatchedPackage.h"
#include "launcher/SandboxCache.h"
#include "launcher/VerifiedPackage.h"
#include "platform/codeloader/CodeLoader.h"
#include "platform/engine/Engine.h"
#include "platform/web/WebClient.h"

namespace game::launcher {

namespace {
using Outcome = AttemptOutcome<std::vector<std::uint8_t>>;
}

PackageFetch::PackageFetch(platform::engine::Engine& engine, RetryLadder ladder, Launch launch)
    : _engine(engine), _ladder(std::move(ladder)), _launch(std::move(launch)) {}

platform::tasks::Task<platform::codeloader::CodeModule*> PackageFetch::LoadAsync(std::string module,
                                                                                 std::string digest) {
    // An unusable digest is refused before any file or request: it would name no package and
    // wipe the module's cache on every launch while the answer stays wrong.
    SandboxCache::CheckNamePart(digest, "[LoadAssemblyAsync] the package digest of " + module);
    if (!_launch.SandboxPath)
        throw std::logic_error("[LoadAssemblyAsync] there is no sandbox folder in the editor");
    auto& log = _engine.GetLog();
    SandboxCache cache(_engine.Files(), log, *_launch.SandboxPath, "[LoadAssemblyAsync]");
    const std::string path = cache.PathOf(module + "_" + digest + ".bytes");
    // Unpacked and verified while the version request was in flight, from the file the answer names.
    if (auto* early = _engine.FindService<EarlyPackageDecode>()) {
        if (auto package = early->Take(module, path)) {
            log.Info("[LoadAssemblyAsync] path: " + path);
            co_return &LoadPackage(std::move(*package));
        }
    }
    if (auto mapped = cache.MapIfPresent(path)) {
        // What is decoded was copied first, so the pages behind the decoder are not needed again:
        // letting go of them keeps the peak memory near the module's own size.
        auto* loaded = LoadVerifiedPackage(
            mapped->Bytes(), digest, [&] { log.Info("[LoadAssemblyAsync] path: " + path); },
            [&](std::size_t consumed) { mapped->DropBefore(consumed); });
        if (loaded) co_return loaded;
        mapped.reset();
        cache.RemoveMismatched(path);
    }
    // What an interrupted download of this very package kept is continued, not removed; nor are
    // the files of the build the launch may fall back to, nor, until the new package is verified,
    // what its patches need.
    auto kept = PackageDownload::StaleFilesKept(module, digest);
    kept.insert(kept.end(), _launch.SparedCacheFiles.begin(), _launch.SparedCacheFiles.end());
    const auto patchFiles = _launch.Patches.StaleFilesKept(module, digest);
    auto keptForPatches = kept;
    keptForPatches.insert(keptForPatches.end(), patchFiles.begin(), patchFiles.end());
    cache.RemoveStale(module + "_*.bytes", keptForPatches);
    const auto downloadStarted = _engine.Time();
    std::uint64_t received = 0;
    // Named before the await: a temporary in an awaited call's arguments is not safe with every compiler.
    PatchFetch patchFetch{_engine.Files(),
                          log,
                          _engine.GetService<platform::web::WebClient>(),
                          cache,
                          *_launch.SandboxPath,
                          _launch.CdnServer,
                          module,
                          digest,
                          _launch.Patches.From(module, digest),
                          ContentCap(),
                          DownloadProgress::Launch(),
                          &received};
    auto packed = co_await FetchPatchedPackageAsync(std::move(patchFetch));
    auto& loader = _engine.GetService<platform::codeloader::CodeLoader>();
    // The module image a download is unpacked into as it arrives; declared before the download,
    // which writes it until it is gone.
    std::unique_ptr<platform::codeloader::ModuleImageBuffer> arrivingImage;
    std::unique_ptr<PackageDownload> download;
    if (packed) {
        log.Info("[LoadAssemblyAsync] patched: " + path);
    } else {
        const std::string url = _launch.CdnServer + "/assemblies/asm_" + module + "_" + digest + ".bytes";
        log.Info("[LoadAssemblyAsync] url: " + url);
        download = std::make_unique<PackageDownload>(_engine.Files(), log, _launch.SandboxPath, module,
                                                     digest, ContentCap(), DownloadProgress::Launch());
        download->UnpackOnArrival(
            [&](std::size_t length) {
                arrivingImage = loader.CreateModuleImage(length);
                return arrivingImage->Bytes();
            },
            [&] { arrivingImage.reset(); });
        packed = co_await DownloadAsync(url, *download);
        if (!packed) throw std::invalid_argument("[LoadAssemblyAsync] no package bytes to cache for " + url);
        received += packed->size();
    }
    if (_launch.Record) {
        _launch.Record->Report.DownloadMs +=
            std::chrono::duration_cast<std::chrono::milliseconds>(_engine.Time() - downloadStarted).count();
        _launch.Record->Report.Bytes += received;
    }
    // The bytes are verified and in memory, so the module is loaded from them first; the cache
    // file follows, and one that cannot be written only costs the next launch a download.
    auto unpacked = download ? download->TakeUnpacked() : std::nullopt;
    auto* loaded = unpacked ? &loader.LoadFromImage(std::move(arrivingImage), unpacked->SymbolImage())
                            : LoadVerifiedPackage(*packed, std::nullopt);
    KeepDownload(std::move(download), path, std::move(*packed));
    // What the patches needed goes once the new package is verified, after its cache file is written.
    if (!patchFiles.empty()) {
        kept.push_back(module + "_" + digest + ".bytes");
        auto cleanup = [&files = _engine.Files(), &log = _engine.GetLog(), folder = *_launch.SandboxPath,
                        pattern = module + "_*.bytes", kept = std::move(kept)] {
            SandboxCache(files, log, folder, "[LoadAssemblyAsync]").RemoveStale(pattern, kept);
        };
        if (_launch.Writes) {
            _launch.Writes->Add(std::move(cleanup));
        } else {
            cleanup();
        }
    }
    co_return loaded;
}

void PackageFetch::KeepDownload(std::unique_ptr<PackageDownload> download, std::string path,
                                std::vector<std::uint8_t> packed) {
    auto keep = [&files = _engine.Files(), &log = _engine.GetLog(), folder = *_launch.SandboxPath,
                 download = std::shared_ptr<PackageDownload>(std::move(download)), path = std::move(path),
                 packed = std::make_shared<std::vector<std::uint8_t>>(std::move(packed))] {
        if (download && download->KeepAs(path)) return;
        SandboxCache(files, log, folder, "[LoadAssemblyAsync]").Keep(path, *packed);
    };
    if (_launch.Writes) {
        _launch.Writes->Add(std::move(keep));
    } else {
        keep();
    }
}

platform::codeloader::CodeModule* PackageFetch::LoadVerifiedPackage(
    std::span<const std::uint8_t> packed, std::optional<std::string_view> digest,
    const std::function<void()>& onVerified, const std::function<void(std::size_t)>& consumed) {
    auto verified = UnpackVerifiedPackage(_engine.GetService<platform::codeloader::CodeLoader>(), packed,
                                          digest, consumed);
    if (!verified) return nullptr;
    if (onVerified) onVerified();
    return &LoadPackage(std::move(*verified));
}

platform::codeloader::CodeModule& PackageFetch::LoadPackage(VerifiedPackage package) {
    return _engine.GetService<platform::codeloader::CodeLoader>().LoadFromImage(
        std::move(package.ModuleImage), package.Unpacked.SymbolImage());
}

platform::tasks::Task<std::optional<std::vector<std::uint8_t>>> PackageFetch::DownloadAsync(
    std::string url, std::string digest) {
    PackageDownload download(_engine.Files(), _engine.GetLog(), std::nullopt, url, std::move(digest),
                             ContentCap(), DownloadProgress::Launch());
    co_return co_await DownloadAsync(std::move(url), download);
}

platform::tasks::Task<std::optional<std::vector<std::uint8_t>>> PackageFetch::DownloadAsync(
    std::string url, PackageDownload& download) {
    const RetryLadder::Policy policy{"GetDataAsync",
                                     url,
                                     "正在重新加载游戏资源[{0}]",
                                     "[GetDataAsync][{0}][{1}] {2}",
                                     "[GetDataAsync][{0}][{1}] {2}",
                                     view::CauseDownloadFailed,
                                     view::CauseMd5Mismatch};
    co_return co_await _ladder.RunAsync<std::vector<std::uint8_t>>(
        policy, [&]() -> platform::tasks::Task<Outcome> {
            auto& web = _engine.GetService<platform::web::WebClient>();
            try {
                co_await web.GetIntoAsync(url, download, download.StartAttempt());
            } catch (const platform::web::WebRequestException& e) {
                // Kept bytes the server refused: the whole package is asked for at once.
                if (e.ResponseCode() != 416 || !download.Resumes()) throw;
                _engine.GetLog().Warning(
                    "[LoadAssemblyAsync] the server refused the range of the kept bytes, fetching it "
                    "whole: " +
                    url);
                download.Discard();
                co_return Outcome::Again();
            }
            // An empty answer climbs like a failure, with no line of its own.
            if (!download.Received()) co_return Outcome::Wrong("");
            PackageDownload::Verdict verdict;
            try {
                verdict = download.Verify();
            } catch (const std::exception& e) {
                _launch.ErrorLine(fmt::format("[GetMd5] {0}", e.what()));
                throw;
            }
            switch (verdict.What) {
                case PackageDownload::Verdict::Verified:
                    _launch.HideLoading();
                    co_return Outcome::Done(download.TakeBytes());
                case PackageDownload::Verdict::StartOver:
                    _engine.GetLog().Warning(
                        "[LoadAssemblyAsync] the continued download does not match its digest, fetching it "
                        "whole: " +
                        url);
                    co_return Outcome::Again();
                case PackageDownload::Verdict::Wrong:
                    break;
            }
            co_return Outcome::Wrong(
                fmt::format("[GetDataAsync][{0}][{1}] MD5:{2}", _ladder.Count(), url, verdict.Digest),
                fmt::format("[LoadAssemblyAsync] the file on the content server does not match its name: "
                            "expected MD5 {0}, received MD5 {1} over {2} bytes from {3}{4}; upload the "
                            "package again as the release wrote it",
                            download.ExpectedDigest(), verdict.Digest, verdict.Length, url,
                            verdict.Encoded ? " (decoded from its encoded sibling)" : ""));
        });
}

std::size_t PackageFetch::ContentCap() const {
    return _engine.GetService<platform::web::WebClient>().Settings().BodyCap(
        platform::web::RequestKind::Content);
}

}  // namespace game::launcher
