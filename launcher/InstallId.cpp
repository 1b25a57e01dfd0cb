#include "launcher/InstallId.h"

#include "packages/RolloutBucket.h"
#include "platform/engine/Log.h"
#include "platform/engine/Preferences.h"

namespace game::launcher {

namespace {

bool IsInstallId(const std::string& text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

std::string InstallId(platform::engine::Preferences& preferences, platform::engine::Log& log) {
    std::string id = preferences.GetString(packages::InstallIdPreferenceKey, "");
    if (IsInstallId(id)) return id;
    id = packages::NewInstallId();
    preferences.SetString(packages::InstallIdPreferenceKey, id);
    try {
        preferences.Save();
    } catch (const std::exception& failure) {
        log.Warning(std::string("[getVersion] the install id cannot be kept: ") + failure.what());
    }
    return id;
}

}  // namespace game::launcher
