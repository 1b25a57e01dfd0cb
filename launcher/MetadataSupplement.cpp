// The metadata supplement: the shipped metadata package, through its verified copy in the sandbox
// folder on most platforms, unpacked and offered image by image to the code loader.
#include <array>
#include <stdexcept>

#include "launcher/GameLauncher.h"
#include "packages/HotfixConstants.h"
#include "packages/Md5Digest.h"
#include "packages/PackageReader.h"
#include "platform/codeloader/AotModuleRegistry.h"
#include "platform/codeloader/MetadataResult.h"
#include "platform/engine/Engine.h"
#include "platform/web/FileLocation.h"
#include "platform/web/WebClient.h"

namespace game::launcher {

namespace {

bool ReadsShippedMetadataDirectly(platform::engine::RuntimePlatform platform) {
    using platform::engine::RuntimePlatform;
    switch (platform) {
        case RuntimePlatform::IPhonePlayer:
        case RuntimePlatform::LinuxServer:
        case RuntimePlatform::WindowsServer:
        case RuntimePlatform::OSXServer:
            return true;
        default:
            return false;
    }
}

}  // namespace

platform::tasks::Task<void> GameLauncher::LoadMetadataForAOTAssembly() {
    auto& engine = GetEngine();
    auto& log = engine.GetLog();
    const std::string shippedPath = engine.Paths().DataPath.string() + "/metadata.bytes";
    if (ReadsShippedMetadataDirectly(engine.App().Platform)) {
        log.Info(fmt::format("metadata:{0}", shippedPath));
        _inputStream->Write(engine.Files().ReadAll(shippedPath));
        Decompress();
    } else {
        co_await UnpackMetadataCopyAsync(platform::web::FileLocation(shippedPath));
    }
    _outputStream->SetPosition(0);
    const std::int32_t count = ReadSize(*_outputStream);
    log.Info(fmt::format("[LoadMetadata] count: {0}", count));
    auto& registry = engine.GetService<platform::codeloader::AotModuleRegistry>();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string_view label =
            packages::HotfixConstants::MetadataAssemblies.at(static_cast<std::size_t>(i));
        const std::int32_t length = ReadSize(*_outputStream);
        log.Info(fmt::format("[LoadMetadata][{0}|{1}] size: {2}", i, label, length));
        const auto image = packages::ReadImage(*_outputStream, length);
        try {
            const auto result =
                registry.SupplementMetadata(image, platform::codeloader::MetadataMode::Consistent);
            if (result != platform::codeloader::MetadataResult::Success)
                LogErrorFormat("[LoadMetadata][{0}][{1}] error: {2}", i, label,
                               platform::codeloader::ToString(result));
        } catch (const std::exception& e) {
            LogErrorFormat("[LoadMetadata][{0}][{1}] exception: {2}", i, label, e.what());
        }
    }
    _outputStream->SetLength(0);
}

platform::tasks::Task<void> GameLauncher::UnpackMetadataCopyAsync(std::string shippedLocation) {
    bool mayUseCopy = true;
    while (true) {
        auto package = co_await ReadMetadataCopyAsync(shippedLocation, mayUseCopy);
        _inputStream->Write(std::move(package.Bytes));
        std::string failure;
        try {
            Decompress();
            co_return;
        } catch (const std::exception& e) {
            // A fresh copy that does not unpack is the shipped package's own fault.
            if (!package.FromCopy) throw;
            failure = e.what();
        }
        GetEngine().GetLog().Warning(
            fmt::format("[LoadMetadata] the cached copy does not unpack ({0}), copying it again", failure));
        _inputStream->SetLength(0);
        _outputStream->SetLength(0);
        mayUseCopy = false;
    }
}

platform::tasks::Task<GameLauncher::MetadataPackage> GameLauncher::ReadMetadataCopyAsync(
    std::string shippedLocation, bool mayUseCopy) {
    // An unusable tag is refused before any file is touched, like a package digest.
    SandboxCache::CheckNamePart(_asmMetas, "[LoadMetadata] the metadata tag");
    if (!_sandboxPath) throw std::logic_error("[LoadMetadata] there is no sandbox folder in the editor");
    auto& engine = GetEngine();
    auto& log = engine.GetLog();
    auto cache = Cache("[LoadMetadata]");
    const std::string copyPath = cache.PathOf("metas_" + _asmMetas + ".bytes");
    // The copy is checked against the digest of the shipped package, recorded beside it when it
    // was written: a copy damaged on disk would otherwise supplement from bytes nobody verified.
    const std::string digestPath = copyPath + MetadataDigestSuffix;
    if (mayUseCopy && engine.Files().Exists(copyPath)) {
        log.Info(fmt::format("[LoadMetadata] {0}", copyPath));
        const auto digest = cache.ReadDigest(digestPath);
        if (!digest) {
            log.Warning(fmt::format(
                "[LoadMetadata] the cached copy has no recorded digest, copying it again: {0}", copyPath));
        } else if (auto copy = cache.ReadVerified(copyPath, *digest)) {
            co_return MetadataPackage{std::move(*copy), true};
        }
    }
    cache.RemoveStale("metas_*.bytes", _sparedCacheFiles);
    cache.RemoveStale(std::string("metas_*.bytes") + MetadataDigestSuffix, _sparedCacheFiles);
    log.Info(fmt::format("[LoadMetadata] {0}", shippedLocation));
    auto& web = engine.GetService<platform::web::WebClient>();
    auto response = co_await web.GetAsync(shippedLocation, {platform::web::RequestKind::Content});
    // The digest goes last: a copy without one is never trusted.
    if (cache.Keep(copyPath, response.Body)) cache.KeepDigest(digestPath, packages::Md5Hex(response.Body));
    co_return MetadataPackage{std::move(response.Body), false};
}

}  // namespace game::launcher
