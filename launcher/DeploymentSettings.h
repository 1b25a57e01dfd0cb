// DeploymentSettings: the hosts a build talks to, from the app's settings resource.
//
// The "deployment" object of the settings names the version service host ("platformHost"), the
// content server ("cdnServer") and the remote log service host ("logHost"), each as scheme
// "https" and a host (with an optional port), without a trailing slash. Nothing host-specific is
// compiled in: a team ships its hosts in the settings file of its build.
//
// Read from the current engine's settings at each use (a test's engine may point elsewhere than
// the last one), and once at start by the app's settings check, so a missing host is reported
// before any request. A missing or malformed value throws std::runtime_error naming the setting.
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

    static DeploymentSettings Current();
    // The hosts of the "deployment" object of `settings` (the app's whole settings).
    static DeploymentSettings FromSettings(const nlohmann::json& settings);
    // The keys of the "deployment" object.
    static std::span<const platform::json::SettingKey> SettingKeys() noexcept;
};

}  // namespace game::launcher
