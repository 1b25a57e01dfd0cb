/*
 * Gets the metadata package from the sandbox copy if it can and from the shipped package
 * otherwise, and unpacks it. UnpackAsync drives the loop: ReadAsync returns the packed bytes
 * together with where they came from, and that origin decides whether a failed unpack is worth a
 * second try. A fresh read also queues a job that stores the bytes and then their digest, for the
 * next launch to check against.
 */
#include "launcher/MetadataCopy.h"

#include <fmt/format.h>

#include <memory>
#include <stdexcept>

#include "launcher/CacheWrites.h"
#include "launcher/SandboxCache.h"
#include "packages/Md5Digest.h"
#include "packages/PackageReader.h"
#include "platform/engine/Engine.h"
#include "platform/web/WebClient.h"

namespace game::launcher {

MetadataCopy::MetadataCopy(platform::engine::Engine& engine, std::optional<std::string> sandboxPath,
                           std::string tag, std::vector<std::string> sparedCacheFiles, CacheWrites* writes)
    : _engine(engine),
      _sandboxPath(std::move(sandboxPath)),
      _tag(std::move(tag)),
      _sparedCacheFiles(std::move(sparedCacheFiles)),
      _writes(writes) {}

// Both streams are held by reference across the await, so they and this object must stay alive
// until the task ends.
platform::tasks::Task<void> MetadataCopy::UnpackAsync(std::string shippedLocation,
                                                      platform::engine::MemoryStream& input,
                                                      platform::engine::MemoryStream& output) {
    bool mayUseCopy = true;
    while (true) {
        auto package = co_await ReadAsync(shippedLocation, mayUseCopy);
        // The bytes are moved into the stream, but package.FromCopy stays valid for the check in
        // the handler.
        input.Write(std::move(package.Bytes));
        std::string failure;
        try {
            packages::Decompress(input, output);
            co_return;
        } catch (const std::exception& e) {
            // A fresh copy that does not unpack is the shipped package's own fault.
            if (!package.FromCopy) throw;
            // A co_await is not allowed inside a catch handler, so only the message is taken out
            // and the second read happens at the top of the loop.
            failure = e.what();
        }
        _engine.GetLog().Warning(
            fmt::format("[LoadMetadata] the cached copy does not unpack ({0}), copying it again", failure));
        // The failed attempt may have left partial output, and the second package must not be
        // appended to the first.
        input.SetLength(0);
        output.SetLength(0);
        // This bounds the loop to two passes: the second read cannot come from the copy, so it
        // either unpacks or throws.
        mayUseCopy = false;
    }
}

platform::tasks::Task<MetadataCopy::Package> MetadataCopy::ReadAsync(std::string shippedLocation,
                                                                     bool mayUseCopy) {
    // An unusable tag is refused before any file is touched, like a package digest.
    SandboxCache::CheckNamePart(_tag, "[LoadMetadata] the metadata tag");
    if (!_sandboxPath) throw std::logic_error("[LoadMetadata] there is no sandbox folder in the editor");
    auto& log = _engine.GetLog();
    SandboxCache cache(_engine.Files(), log, *_sandboxPath, "[LoadMetadata]");
    // A tag "abc" gives "metas_abc.bytes", with its digest in "metas_abc.bytes.md5".
    const std::string copyPath = cache.PathOf("metas_" + _tag + ".bytes");
    // The copy is checked against the digest of the shipped package, recorded beside it when it
    // was written: a copy damaged on disk would otherwise supplement from bytes nobody verified.
    const std::string digestPath = copyPath + DigestSuffix;
    if (mayUseCopy && _engine.Files().Exists(copyPath)) {
        log.Info(fmt::format("[LoadMetadata] {0}", copyPath));
        const auto digest = cache.ReadDigest(digestPath);
        if (!digest) {
            log.Warning(fmt::format(
                "[LoadMetadata] the cached copy has no recorded digest, copying it again: {0}", copyPath));
        } else if (auto copy = cache.ReadVerified(copyPath, *digest)) {
            // Only a copy that matches its digest returns here. A missing digest or a failed check
            // falls through to the shipped package.
            co_return Package{std::move(*copy), true};
        }
    }
    cache.RemoveStale("metas_*.bytes", _sparedCacheFiles);
    // The digest files end in ".md5", so they need a pattern of their own.
    cache.RemoveStale(std::string("metas_*.bytes") + DigestSuffix, _sparedCacheFiles);
    log.Info(fmt::format("[LoadMetadata] {0}", shippedLocation));
    auto& web = _engine.GetService<platform::web::WebClient>();
    auto response = co_await web.GetAsync(shippedLocation, {platform::web::RequestKind::Content});
    // The digest goes last: a copy without one is never trusted.
    auto keep = [&files = _engine.Files(), &log, folder = *_sandboxPath, copyPath, digestPath,
                 bytes = std::make_shared<const std::vector<std::uint8_t>>(response.Body)] {
        // The job may run after this coroutine has finished, so it owns its paths and a copy of
        // the bytes and makes its own SandboxCache. Only the engine's files and log are held by
        // reference.
        SandboxCache cache(files, log, folder, "[LoadMetadata]");
        // If the bytes could not be stored, no digest is written for them.
        if (cache.Keep(copyPath, *bytes)) cache.KeepDigest(digestPath, packages::Md5Hex(*bytes));
    };
    if (_writes) {
        _writes->Add(std::move(keep));
    } else {
        keep();
    }
    // The body can be moved out because the job holds its own copy.
    co_return Package{std::move(response.Body), false};
}

}  // namespace game::launcher
