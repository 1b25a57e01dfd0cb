// The metadata supplement: the shipped metadata package, through its verified copy in the sandbox
// folder on most platforms, unpacked and offered image by image to the code loader.
#include <array>
#include <stdexcept>

#include "launcher/GameLauncher.h"
#include "launcher/MetadataCopy.h"
#include "launcher/PrebuiltModules.h"
#include "packages/HotfixConstants.h"
#include "packages/PackageReader.h"
#include "platform/codeloader/MetadataResult.h"
#include "platform/engine/Engine.h"
#include "platform/web/FileLocation.h"

namespace game::launcher {

namespace {

// The platforms listed read the package straight from the data folder. Any other value, including
// one added to the enum later, goes through the sandbox copy.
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

// Both branches leave the unpacked package in _outputStream, and the rest reads it in sequence: a
// count, then for each image its length and its bytes. A package of two images might read 2, 100,
// 100 bytes, 50, 50 bytes.
platform::tasks::Task<void> GameLauncher::LoadMetadataForAOTAssembly() {
    auto& engine = GetEngine();
    auto& log = engine.GetLog();
    const std::string shippedPath = engine.Paths().DataPath.string() + "/metadata.bytes";
    if (ReadsShippedMetadataDirectly(engine.App().Platform)) {
        log.Info(fmt::format("metadata:{0}", shippedPath));
        _inputStream->Write(engine.Files().ReadAll(shippedPath));
        Decompress();
    } else {
        // A local of the coroutine, so it lives across the await below. Without a plan no cache
        // file is spared.
        MetadataCopy copy(engine, _sandboxPath, _asmMetas,
                          _plan ? _plan->SparedCacheFiles : std::vector<std::string>{}, Writes());
        co_await copy.UnpackAsync(platform::web::FileLocation(shippedPath), *_inputStream, *_outputStream);
    }
    // Unpacking has written to this stream, so reading has to start again from the front.
    _outputStream->SetPosition(0);
    const std::int32_t count = ReadSize(*_outputStream);
    log.Info(fmt::format("[LoadMetadata] count: {0}", count));
    auto& registry = engine.GetService<PrebuiltModules>().Registry();
    for (std::int32_t i = 0; i < count; ++i) {
        // The package holds no names: the image's position picks its label, so MetadataAssemblies
        // must keep the package's order. A count beyond that table makes at() throw
        // std::out_of_range, which ends the load; a count of zero or less offers no image.
        const std::string_view label =
            packages::HotfixConstants::MetadataAssemblies.at(static_cast<std::size_t>(i));
        const std::int32_t length = ReadSize(*_outputStream);
        log.Info(fmt::format("[LoadMetadata][{0}|{1}] size: {2}", i, label, length));
        // Read outside the try, so a failure to read the package ends the whole load, while a
        // refused image does not.
        const auto image = packages::ReadImage(*_outputStream, length);
        try {
            const auto result =
                registry.SupplementMetadata(image, platform::codeloader::MetadataMode::Consistent);
            if (result != platform::codeloader::MetadataResult::Success)
                LogErrorFormat("[LoadMetadata][{0}][{1}] error: {2}", i, label,
                               platform::codeloader::ToString(result));
        } catch (const std::exception& e) {
            // The image's bytes are already consumed, so the stream stands at the next length and
            // the loop can go on after logging the failure.
            LogErrorFormat("[LoadMetadata][{0}][{1}] exception: {2}", i, label, e.what());
        }
    }
    // Empties the shared buffer, so that the unpacked metadata does not linger in it for its next
    // use.
    _outputStream->SetLength(0);
}

}  // namespace game::launcher
