/*
 * Two small lookups for the launcher: a fixed "0" whatever the build type, and a string from the
 * engine's preferences.
 */
#include "launcher/GameLauncher.h"
#include "platform/engine/Engine.h"

namespace game::launcher {

std::string GameLauncher::IsPre(std::uint8_t /*buildType*/) { return "0"; }

std::string GameLauncher::GetPrefValue(const std::string& key, const std::string& defaultValue) const {
    return GetEngine().GetPreferences().GetString(key, defaultValue);
}

}  // namespace game::launcher
