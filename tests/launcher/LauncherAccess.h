// GameLauncherAccess: what launch tests may look at inside a GameLauncher (the friend it names).
// Defined once, here, for every test of the launcher's executable.
#pragma once

#include "launcher/GameLauncher.h"
#include "launcher/MetadataCopy.h"

namespace game::launcher {

struct GameLauncherAccess {
    // Whether the code package pipeline still holds either work buffer.
    static bool HoldsWorkBuffers(const GameLauncher& launcher) noexcept {
        return launcher._inputStream != nullptr || launcher._outputStream != nullptr;
    }
    // The sandbox folder the start hook chose; none in the editor.
    static const std::optional<std::string>& SandboxPath(const GameLauncher& launcher) noexcept {
        return launcher._sandboxPath;
    }
    // What names the recorded digest of a metadata copy: the copy's name and this.
    static constexpr std::string_view MetadataDigestSuffix() noexcept { return MetadataCopy::DigestSuffix; }
};

}  // namespace game::launcher
