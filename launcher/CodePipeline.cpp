// The code package pipeline: metadata supplement, Game.Core, Game.Main, then the game's entry.
#include <array>
#include <stdexcept>

#include "launcher/GameLauncher.h"
#include "packages/HotfixConstants.h"
#include "packages/PackageReader.h"
#include "platform/codeloader/AotModuleRegistry.h"
#include "platform/codeloader/MetadataResult.h"
#include "platform/engine/Engine.h"
#include "platform/web/WebClient.h"

namespace game::launcher {

namespace {

// Tells whether the shipped metadata is read straight from its path; any platform not listed goes
// through the cached copy in the sandbox.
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

platform::tasks::Task<void> GameLauncher::LoadAssemblyAsync() {
    _inputStream = std::make_unique<platform::engine::MemoryStream>();
    _outputStream = std::make_unique<platform::engine::MemoryStream>();
    // The failure is held until both streams are released, then rethrown to the awaiting caller,
    // so success and failure share one cleanup.
    std::exception_ptr failure;
    try {
        co_await LoadMetadataForAOTAssembly();
        co_await LoadAssemblyAsync("Game.Core", _asmCore);
        auto* gameMain = co_await LoadAssemblyAsync("Game.Main", _asmMain);
        HideLoading();
        StartGame(*gameMain);
    } catch (...) {
        failure = std::current_exception();
    }
    _inputStream.reset();
    _outputStream.reset();
    if (failure) std::rethrow_exception(failure);
}

// Unpacks the metadata into the output stream by one of two routes, then reads it as a count
// followed by that many pairs of size and image. With a count of 2 the reads are count, size,
// image, size, image.
platform::tasks::Task<void> GameLauncher::LoadMetadataForAOTAssembly() {
    auto& engine = GetEngine();
    auto& log = engine.GetLog();
    const std::string shippedPath = engine.Paths().DataPath.string() + "/metadata.bytes";
    if (ReadsShippedMetadataDirectly(engine.App().Platform)) {
        log.Info(fmt::format("metadata:{0}", shippedPath));
        _inputStream->Write(engine.Files().ReadAll(shippedPath));
        Decompress();
    } else {
        co_await ReadCachedMetadataAsync("file://" + shippedPath);
    }
    _outputStream->SetPosition(0);
    const std::int32_t count = ReadSize(*_outputStream);
    log.Info(fmt::format("[LoadMetadata] count: {0}", count));
    auto& registry = engine.GetService<platform::codeloader::AotModuleRegistry>();
    for (std::int32_t i = 0; i < count; ++i) {
        // The images carry no names: the label is the table entry at the same index, so the
        // table's order must match the order in the package.
        const std::string_view label = HotfixConstants::MetadataAssemblies.at(static_cast<std::size_t>(i));
        const std::int32_t length = ReadSize(*_outputStream);
        log.Info(fmt::format("[LoadMetadata][{0}|{1}] size: {2}", i, label, length));
        // Read before the try block, so the stream already stands at the next size if this image
        // is rejected. A failed read ends the whole step.
        const auto image = ReadImage(*_outputStream, length);
        try {
            const auto result =
                registry.SupplementMetadata(image, platform::codeloader::MetadataMode::Consistent);
            // A rejected image is only logged, whether by result or by exception, and the loop
            // goes on with the next one.
            if (result != platform::codeloader::MetadataResult::Success)
                LogErrorFormat("[LoadMetadata][{0}][{1}] error: {2}", i, label,
                               platform::codeloader::ToString(result));
        } catch (const std::exception& e) {
            LogErrorFormat("[LoadMetadata][{0}][{1}] exception: {2}", i, label, e.what());
        }
    }
    _outputStream->SetLength(0);
}

// Fills the output stream from the cached copy for the current tag, or fetches the shipped file
// and caches it first. The location is taken by value so that the coroutine owns it across the
// wait.
platform::tasks::Task<void> GameLauncher::ReadCachedMetadataAsync(std::string shippedLocation) {
    // The tag becomes part of a file name, so a separator in it would lead to another folder.
    if (_asmMetas.find_first_of("/\\") != std::string::npos)
        throw std::invalid_argument("[LoadMetadata] the metadata tag contains a path separator: " +
                                    _asmMetas);
    // Init sets the sandbox path only outside the editor.
    if (!_sandboxPath) throw std::logic_error("[LoadMetadata] there is no sandbox folder in the editor");
    auto& engine = GetEngine();
    // The tag is in the name, so a changed tag misses the old copy and leads to a new fetch.
    const std::string cachePath = *_sandboxPath + "/metas_" + _asmMetas + ".bytes";
    // A copy that does not unpack (damaged outside) is replaced from the shipped package once; a
    // fresh copy that does not unpack is the shipped package's own fault and fails the step.
    bool fromCache = engine.Files().Exists(cachePath);
    // Runs at most twice: a damaged cached copy clears fromCache for the second round, and a
    // failure in that round is thrown.
    while (true) {
        if (fromCache) {
            engine.GetLog().Info(fmt::format("[LoadMetadata] {0}", cachePath));
            _inputStream->Write(engine.Files().ReadAll(cachePath));
        } else {
            // The pattern matches copies of any tag, so old ones do not pile up beside the new
            // one.
            DeleteFiles(*_sandboxPath, "metas_*.bytes");
            engine.GetLog().Info(fmt::format("[LoadMetadata] {0}", shippedLocation));
            auto& web = engine.GetService<platform::web::WebClient>();
            const auto response =
                co_await web.GetAsync(shippedLocation, {platform::web::RequestKind::Content});
            // Stored before it is unpacked. If unpacking then fails, the next launch with this tag
            // finds the copy, fails on it and fetches once more.
            engine.Files().WriteAtomically(cachePath, response.Body);
            _inputStream->Write(response.Body);
        }
        try {
            Decompress();
            co_return;
        } catch (const std::exception& e) {
            if (!fromCache) throw;
            engine.GetLog().Warning(fmt::format(
                "[LoadMetadata] the cached copy does not unpack ({0}), copying it again", e.what()));
        }
        // A failed unpack can leave bytes in both streams, which would mix with the next round's
        // data. The retry goes through the loop because a catch block cannot contain co_await.
        _inputStream->SetLength(0);
        _outputStream->SetLength(0);
        engine.Files().Delete(cachePath);
        fromCache = false;
    }
}

}  // namespace game::launcher
