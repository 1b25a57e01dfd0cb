// The package fetch and cache: one code module from its verified cache file or the content server,
// unpacked and loaded; and the digest, unpacking and file helpers the steps share.
#include <stdexcept>

#include "launcher/DownloadProgress.h"
#include "launcher/GameLauncher.h"
#include "launcher/PackageDownload.h"
#include "packages/Md5Digest.h"
#include "packages/PackageReader.h"
#include "platform/codeloader/CodeLoader.h"
#include "platform/engine/Engine.h"
#include "platform/web/WebClient.h"

namespace game::launcher {

platform::tasks::Task<platform::codeloader::CodeModule*> GameLauncher::LoadAssemblyAsync(std::string assembly,
                                                                                         std::string hash) {
    // An unusable digest is refused before any file or request: it would name no package and
    // wipe the module's cache on every launch while the answer stays wrong.
    SandboxCache::CheckNamePart(hash, "[LoadAssemblyAsync] the package digest of " + assembly);
    if (!_sandboxPath) throw std::logic_error("[LoadAssemblyAsync] there is no sandbox folder in the editor");
    auto& engine = GetEngine();
    auto cache = Cache("[LoadAssemblyAsync]");
    const std::string path = cache.PathOf(assembly + "_" + hash + ".bytes");
    if (auto mapped = cache.MapIfPresent(path)) {
        // What is decoded was copied first, so the pages behind the decoder are not needed again:
        // letting go of them keeps the peak memory near the module's own size.
        auto* module = LoadVerifiedPackage(
            mapped->Bytes(), hash, [&] { engine.GetLog().Info("[LoadAssemblyAsync] path: " + path); },
            [&](std::size_t consumed) { mapped->DropBefore(consumed); });
        if (module) co_return module;
        mapped.reset();
        cache.RemoveMismatched(path);
    }
    // What an interrupted download of this very package kept is continued, not removed; nor are
    // the files of the build the launch may fall back to, nor, until the new package is verified,
    // what its patches need.
    auto kept = PackageDownload::StaleFilesKept(assembly, hash);
    kept.insert(kept.end(), _sparedCacheFiles.begin(), _sparedCacheFiles.end());
    const auto patchFiles = _patches.StaleFilesKept(assembly, hash);
    auto keptForPatches = kept;
    keptForPatches.insert(keptForPatches.end(), patchFiles.begin(), patchFiles.end());
    cache.RemoveStale(assembly + "_*.bytes", keptForPatches);
    auto& web = engine.GetService<platform::web::WebClient>();
    // Named before the await: a temporary in an awaited call's arguments is not safe with every compiler.
    PatchFetch patchFetch{engine.Files(),
                          engine.GetLog(),
                          web,
                          cache,
                          *_sandboxPath,
                          CdnServer(),
                          assembly,
                          hash,
                          _patches.From(assembly, hash),
                          ContentCap(),
                          Progress()};
    auto packed = co_await FetchPatchedPackageAsync(std::move(patchFetch));
    if (packed) {
        cache.Keep(path, *packed);
    } else {
        const std::string url = CdnServer() + "/assemblies/asm_" + assembly + "_" + hash + ".bytes";
        engine.GetLog().Info("[LoadAssemblyAsync] url: " + url);
        PackageDownload download(engine.Files(), engine.GetLog(), _sandboxPath, assembly, hash, ContentCap(),
                                 Progress());
        packed = co_await GetDataAsync(url, hash, download);
        if (!packed) throw std::invalid_argument("[LoadAssemblyAsync] no package bytes to cache for " + url);
        // The bytes are verified and in memory: a cache that cannot be written only costs the next
        // launch a download.
        if (!download.KeepAs(path)) cache.Keep(path, *packed);
    }
    if (!patchFiles.empty()) {
        kept.push_back(assembly + "_" + hash + ".bytes");
        cache.RemoveStale(assembly + "_*.bytes", kept);
    }
    co_return LoadVerifiedPackage(*packed, std::nullopt);
}

platform::codeloader::CodeModule* GameLauncher::LoadVerifiedPackage(
    std::span<const std::uint8_t> packed, std::optional<std::string_view> digest,
    const std::function<void()>& onVerified, const std::function<void(std::size_t)>& consumed) {
    auto& loader = GetEngine().GetService<platform::codeloader::CodeLoader>();
    std::unique_ptr<platform::codeloader::ModuleImageBuffer> moduleImage;
    const auto room = [&](std::size_t length) {
        moduleImage = loader.CreateModuleImage(length);
        return moduleImage->Bytes();
    };
    packages::UnpackedCodePackage unpacked;
    try {
        unpacked = packages::UnpackCodePackage(
            packed, room, digest ? packages::PackedDigest::Compute : packages::PackedDigest::Skip, consumed);
    } catch (...) {
        // Damage may stop the unpacking before the digest is complete; such bytes are only a
        // cache miss. Bytes that match and still fail are the package's own fault.
        if (digest && packages::Md5Hex(packed) != *digest) return nullptr;
        throw;
    }
    if (digest && packages::ToHex(*unpacked.Digest) != *digest) return nullptr;
    if (onVerified) onVerified();
    return &loader.LoadFromImage(std::move(moduleImage), unpacked.SymbolImage());
}

platform::tasks::Task<std::optional<std::vector<std::uint8_t>>> GameLauncher::GetDataAsync(std::string url,
                                                                                           std::string hash) {
    auto& engine = GetEngine();
    PackageDownload download(engine.Files(), engine.GetLog(), std::nullopt, url, hash, ContentCap(),
                             Progress());
    co_return co_await GetDataAsync(std::move(url), std::move(hash), download);
}

platform::tasks::Task<std::optional<std::vector<std::uint8_t>>> GameLauncher::GetDataAsync(
    std::string url, std::string hash, PackageDownload& download) {
    RetryLadder ladder(_retryTimes, "正在重新加载游戏资源[{0}]", LadderScreen());
    while (true) {
        std::exception_ptr failure;
        // Kept bytes the server or the digest refused: the whole package is asked for at once,
        // outside the ladder, which the next attempt (no longer a resumed one) climbs as usual.
        bool startOver = false;
        try {
            auto& web = GetEngine().GetService<platform::web::WebClient>();
            auto headers = download.StartAttempt();
            co_await web.GetIntoAsync(url, download, std::move(headers));
            if (download.Received()) {
                const auto verdict = Judge(url, hash, download);
                if (verdict == DownloadVerdict::Verified) {
                    HideLoading();
                    co_return download.TakeBytes();
                }
                startOver = verdict == DownloadVerdict::StartOver;
            }
        } catch (const platform::web::WebRequestException& e) {
            startOver = e.ResponseCode() == 416 && download.Resumes();
            if (startOver) {
                GetEngine().GetLog().Warning(
                    "[LoadAssemblyAsync] the server refused the range of the kept bytes, fetching it "
                    "whole: " +
                    url);
                download.Discard();
            } else {
                failure = std::current_exception();
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (startOver) continue;
        // Only failures meet the restart: wrong or empty bodies go on behind the retry panel.
        if (failure) {
            if (ladder.Current() == RetryLadder::Rung::Restart) {
                Restart();
                co_return std::nullopt;
            }
            LogAttemptFailure(ladder, failure, "GetDataAsync", url, [&](const std::string& text) {
                auto line = fmt::format("[GetDataAsync][{0}][{1}] {2}", _retryTimes, url, text);
                return AttemptLines{line, line};
            });
        }
        co_await ladder.ClimbAsync();
    }
}

GameLauncher::DownloadVerdict GameLauncher::Judge(const std::string& url, const std::string& hash,
                                                  PackageDownload& download) {
    std::string digest;
    try {
        digest = download.FinishDigest();
    } catch (const std::exception& e) {
        LogErrorFormat("[GetMd5] {0}", e.what());
        throw;
    }
    if (digest == hash) return DownloadVerdict::Verified;
    const bool resumed = download.Resumes();
    download.Discard();
    if (resumed) {
        GetEngine().GetLog().Warning(
            "[LoadAssemblyAsync] the continued download does not match its digest, fetching it whole: " +
            url);
        return DownloadVerdict::StartOver;
    }
    LogErrorFormat("[GetDataAsync][{0}][{1}] MD5:{2}", _retryTimes, url, digest);
    return DownloadVerdict::Wrong;
}

DownloadProgress& GameLauncher::Progress() noexcept { return DownloadProgress::Launch(); }

std::size_t GameLauncher::ContentCap() {
    return GetEngine().GetService<platform::web::WebClient>().Settings().BodyCap(
        platform::web::RequestKind::Content);
}

void GameLauncher::DeleteFiles(const std::string& path, const std::string& pattern) {
    DeleteMatching(platform::engine::Engine::Current().Files(), path, pattern);
}

SandboxCache GameLauncher::Cache(std::string tag) {
    auto& engine = GetEngine();
    return SandboxCache(engine.Files(), engine.GetLog(), _sandboxPath.value_or(""), std::move(tag));
}

std::int32_t GameLauncher::ReadSize(platform::engine::MemoryStream& stream) {
    return game::packages::ReadSize(stream);
}

void GameLauncher::Decompress() { game::packages::Decompress(*_inputStream, *_outputStream); }

std::string GameLauncher::GetMd5(std::span<const std::uint8_t> bytes) {
    try {
        return packages::Md5Hex(bytes);
    } catch (const std::exception& e) {
        LogErrorFormat("[GetMd5] {0}", e.what());
        throw;
    }
}

std::string GameLauncher::ToHex(std::span<const std::uint8_t> bytes) { return game::packages::ToHex(bytes); }

char GameLauncher::GetHexValue(int i) { return game::packages::GetHexValue(i); }

}  // namespace game::launcher
