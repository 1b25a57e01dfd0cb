// The package fetch and cache: one code module from its cache file or the content server,
// verified, unpacked and loaded; and the digest, unpacking and file helpers the steps share.
#include <stdexcept>

#include "launcher/GameLauncher.h"
#include "packages/Md5Digest.h"
#include "packages/PackageReader.h"
#include "platform/codeloader/CodeLoader.h"
#include "platform/engine/Engine.h"
#include "platform/web/WebClient.h"

namespace game::launcher {

namespace {

// A digest or tag names a file: a path separator in it could reach outside the sandbox folder.
void RefusePathSeparators(const std::string& name, const char* what) {
    if (name.find_first_of("/\\") != std::string::npos)
        throw std::invalid_argument(std::string(what) + " contains a path separator: " + name);
}

}  // namespace

platform::tasks::Task<platform::codeloader::CodeModule*> GameLauncher::LoadAssemblyAsync(std::string assembly,
                                                                                         std::string hash) {
    RefusePathSeparators(hash, "[LoadAssemblyAsync] the package digest");
    if (!_sandboxPath) throw std::logic_error("[LoadAssemblyAsync] there is no sandbox folder in the editor");
    auto& engine = GetEngine();
    auto& files = engine.Files();
    const std::string path = *_sandboxPath + "/" + assembly + "_" + hash + ".bytes";
    if (!ReadVerifiedCacheFile(path, hash)) {
        DeleteFiles(*_sandboxPath, assembly + "_*.bytes");
        const std::string url = CdnServer() + "/assemblies/asm_" + assembly + "_" + hash + ".bytes";
        engine.GetLog().Info("[LoadAssemblyAsync] url: " + url);
        auto bytes = co_await GetDataAsync(url, hash);
        if (!bytes) throw std::invalid_argument("[LoadAssemblyAsync] no package bytes to cache for " + url);
        files.WriteAtomically(path, *bytes);
        _inputStream->Write(std::move(*bytes));
    }
    Decompress();
    _outputStream->SetPosition(0);
    const auto images = ReadCodePackageImages(*_outputStream);
    // Shrinking keeps the storage, so the image views stay readable until the next write.
    _outputStream->SetLength(0);
    co_return &engine.GetService<platform::codeloader::CodeLoader>().LoadFromImages(images.ModuleImage,
                                                                                    images.SymbolImage);
}

bool GameLauncher::ReadVerifiedCacheFile(const std::string& path, const std::string& hash) {
    auto& engine = GetEngine();
    auto& files = engine.Files();
    if (!files.Exists(path)) return false;
    auto bytes = files.ReadAll(path);
    // Native code from disk is never run unchecked: a torn or damaged file is fetched again.
    if (Md5Hex(bytes) != hash) {
        engine.GetLog().Warning("[LoadAssemblyAsync] cache file does not match its digest, fetching again: " + path);
        files.Delete(path);
        return false;
    }
    engine.GetLog().Info("[LoadAssemblyAsync] path: " + path);
    _inputStream->Write(std::move(bytes));
    return true;
}

platform::tasks::Task<std::optional<std::vector<std::uint8_t>>> GameLauncher::GetDataAsync(std::string url,
                                                                                           std::string hash) {
    _retryTimes = 0;
    while (true) {
        std::exception_ptr failure;
        try {
            auto& web = GetEngine().GetService<platform::web::WebClient>();
            auto response = co_await web.GetAsync(url, {platform::web::RequestKind::Content});
            if (!response.Body.empty()) {
                const std::string digest = GetMd5(response.Body);
                if (digest == hash) {
                    HideLoading();
                    co_return std::move(response.Body);
                }
                LogErrorFormat("[GetDataAsync][{0}][{1}] MD5:{2}", _retryTimes, url, digest);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Only failures restart the app: wrong or empty bodies go on behind the retry panel.
            if (RestartWhenExhausted()) co_return std::nullopt;
            const std::string line = fmt::format("[GetDataAsync][{0}][{1}] {2}", _retryTimes, url, FailureText(failure));
            LogAttemptFailure(failure, "GetDataAsync", url, line, line);
        }
        co_await WaitBeforeNextAttemptAsync("正在重新加载游戏资源[{0}]");
    }
}

void GameLauncher::DeleteFiles(const std::string& path, const std::string& pattern) {
    auto& files = platform::engine::Engine::Current().Files();
    for (const auto& name : files.List(path, pattern)) files.Delete(path + "/" + name);
}

std::int32_t GameLauncher::ReadSize(platform::engine::MemoryStream& stream) { return game::launcher::ReadSize(stream); }

void GameLauncher::Decompress() { game::launcher::Decompress(*_inputStream, *_outputStream); }

std::string GameLauncher::GetMd5(std::span<const std::uint8_t> bytes) {
    try {
        return Md5Hex(bytes);
    } catch (const std::exception& e) {
        LogErrorFormat("[GetMd5] {0}", e.what());
        throw;
    }
}

std::string GameLauncher::ToHex(std::span<const std::uint8_t> bytes) { return game::launcher::ToHex(bytes); }

char GameLauncher::GetHexValue(int i) { return game::launcher::GetHexValue(i); }

}  // namespace game::launcher
