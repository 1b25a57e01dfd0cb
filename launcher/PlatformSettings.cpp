/*
 * Gives the record's static fields their storage and the zero, false or empty values a reader sees
 * until the version check writes them.
 */
#include "launcher/PlatformSettings.h"

namespace game::launcher {

std::int32_t PlatformSettings::BuildType = 0;
std::optional<std::string> PlatformSettings::GameVersion;
std::int32_t PlatformSettings::ResVersion = 0;
bool PlatformSettings::IsAuditing = false;
std::int32_t PlatformSettings::IsPre = 0;
std::optional<std::string> PlatformSettings::Manifest;
std::int32_t PlatformSettings::Platform = 0;
std::optional<std::string> PlatformSettings::Url;
std::optional<std::string> PlatformSettings::Wss;

}  // namespace game::launcher
