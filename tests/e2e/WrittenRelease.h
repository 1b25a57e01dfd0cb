// The dev server's options for a release folder that a test writes as it goes, build by build.
#pragma once

#include <filesystem>

#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/DevServer.h"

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

}  // namespace e2e_support
