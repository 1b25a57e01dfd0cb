// DeploymentSettings: the hosts a build talks to, from the app's settings resource.
//
// The "deployment" object of the settings names the version service host ("platformHost"), the
// content server ("cdnServer") and the remote log service host ("logHost"), each as scheme
// "https" and a host (with an optional port), without a trailing slash. Nothing host-specific is
// compiled in: a team ships its hosts in the settings file of its build.
//
// Read once at start with the rest of the app's settings (AppSettings.h), so a missing host is
// reported before any request. A missing or malformed value throws std::runtime_error naming the
// setting.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>

#include "platform/json/SettingKey.h"

namespace game::launcher {

struct DeploymentSettings {
    std::string PlatformHost;
    std::string CdnServer;
    std::string LogHost;

    // The hosts of `section`, the settings' "deployment" member (null when they have none).
    static DeploymentSettings FromSection(const nlohmann::json* section);
    // The keys of the "deployment" object.
    static std::span<const platform::json::SettingKey> SettingKeys() noexcept;
};

}  // namespace game::launcher
