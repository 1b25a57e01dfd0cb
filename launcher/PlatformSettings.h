// PlatformSettings: what the version check publishes for the game's code.
//
// One process-wide record of public fields. Every field holds zero, false or none until the
// version check has parsed the version service's answer; it then writes all nine once, and
// nothing in the launcher reads them again: they are for the code of Game.Core and Game.Main.
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace game::launcher {

struct PlatformSettings {
    // The build mark's first byte widened to 32 bits (never from the answer).
    static std::int32_t BuildType;
    // The answer's `serverVersion`, not the app's own version text.
    static std::optional<std::string> GameVersion;
    static std::int32_t ResVersion;
    // True exactly when the answer's `isAuditing` is 1.
    static bool IsAuditing;
    static std::int32_t IsPre;
    static std::optional<std::string> Manifest;
    static std::int32_t Platform;
    static std::optional<std::string> Url;
    static std::optional<std::string> Wss;
};

}  // namespace game::launcher
