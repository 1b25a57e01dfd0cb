// The dev server's options for a release folder that a test writes as it goes, build by build, and
// the request that packs the example game's modules into it. The including test defines
// LAUNCHER_IMAGES_DIR, LAUNCHER_APP_DIR and LAUNCHER_PLAYER.
#pragma once

#include <filesystem>

#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/DevServer.h"
#include "tools/launcher-pack/Release.h"

namespace e2e_support {

// <root>/release, at first an empty answer and no content; the server's authority is written to
// <root>/ca.pem. Throws what making the folder or writing the answer throws.
inline tools::devserver::DevServerOptions WrittenReleaseServer(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "release" / "content");
    testing_support::WriteFile(root / "release" / "version.json", "{}");
    tools::devserver::DevServerOptions options;
    options.ReleaseFolder = root / "release";
    options.TrustPemPath = root / "ca.pem";
    return options;
}

// The example's modules with the app's metadata package, bound against the player; packed with
// the high-compression encoder when `highCompression` (other packages of the same images). The
// caller names where it goes (Folder or Deploy).
inline game::packages::pack::ReleaseRequest ExampleReleaseRequest(bool highCompression) {
    const std::filesystem::path images = LAUNCHER_IMAGES_DIR;
    game::packages::pack::ReleaseRequest request;
    request.Modules = {{"Game.Core", images / "Game.Core.so", images / "Game.Core.debug"},
                       {"Game.Main", images / "Game.Main.so", images / "Game.Main.debug"}};
    request.MetadataPackage = LAUNCHER_APP_DIR "/data/metadata.bytes";
    request.Encoder.HighCompression = highCompression;
    request.Host = {LAUNCHER_PLAYER};
    return request;
}

}  // namespace e2e_support
