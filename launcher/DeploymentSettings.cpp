#include "launcher/DeploymentSettings.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace game::launcher {

namespace {

constexpr platform::json::SettingKey Keys[] = {
    {"platformHost"},
    {"cdnServer"},
    {"logHost"},
};

std::string ReadHost(const nlohmann::json& deployment, const char* name) {
    const auto it = deployment.find(name);
    // A value that is not a string is reported as missing too.
    if (it == deployment.end() || !it->is_string())
        throw std::runtime_error(std::string("deployment setting '") + name + "' is missing");
    const std::string host = it->get<std::string>();
    // The scheme prefix has 8 characters, so a value of 8 has no host. A trailing slash is refused
    // because callers append paths that begin with one.
    if (!host.starts_with("https://") || host.size() <= 8 || host.ends_with("/"))
        throw std::runtime_error(std::string("deployment setting '") + name +
                                 "' must be https:// and a host without a trailing slash: " + host);
    return host;
}

}  // namespace

std::span<const platform::json::SettingKey> DeploymentSettings::SettingKeys() noexcept { return Keys; }

DeploymentSettings DeploymentSettings::FromSection(const nlohmann::json* section) {
    if (section == nullptr || !section->is_object())
        throw std::runtime_error("the app's settings have no 'deployment'");
    return DeploymentSettings{ReadHost(*section, "platformHost"), ReadHost(*section, "cdnServer"),
                              ReadHost(*section, "logHost")};
}

}  // namespace game::launcher
