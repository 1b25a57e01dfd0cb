/*
 * Translates platforms to and from their text names through one shared table, and fills the app's
 * version and identifier from JSON settings.
 */
#include "platform/engine/AppInfo.h"

#include <array>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

namespace platform::engine {

namespace {
// Both ToString and ParseRuntimePlatform search this table, so a platform without a row here would
// be written as "unknown" and could not be parsed.
constexpr std::array<std::pair<RuntimePlatform, std::string_view>, 8> PlatformNames{{
    {RuntimePlatform::Android, "android"},
    {RuntimePlatform::IPhonePlayer, "ios"},
    {RuntimePlatform::LinuxPlayer, "linux"},
    {RuntimePlatform::WindowsPlayer, "windows"},
    {RuntimePlatform::OSXPlayer, "macos"},
    {RuntimePlatform::LinuxServer, "linux-server"},
    {RuntimePlatform::WindowsServer, "windows-server"},
    {RuntimePlatform::OSXServer, "macos-server"},
}};

// Keep in step with the names ReadSettings passes to TextMember.
constexpr platform::json::SettingKey AppKeys[] = {
    {"version"},
    {"identifier"},
};

std::string TextMember(const nlohmann::json& app, const char* name, const std::string& current) {
    const auto it = app.find(name);
    // An absent member keeps the current value, but one that is present as null is not a string
    // and throws.
    if (it == app.end()) return current;
    if (!it->is_string())
        throw std::invalid_argument(std::string("app setting \"") + name + "\" must be a text");
    return it->get<std::string>();
}

}  // namespace

std::string_view ToString(RuntimePlatform platform) noexcept {
    for (const auto& [value, name] : PlatformNames)
        if (value == platform) return name;
    return "unknown";
}

std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view name) noexcept {
    for (const auto& [value, text] : PlatformNames)
        if (text == name) return value;
    return std::nullopt;
}

void AppInfo::ReadSettings(const nlohmann::json& app) {
    if (!app.is_object()) throw std::invalid_argument("app settings must be a JSON object");
    // Version is held in a local until the identifier has been read too: were it assigned here, a
    // bad identifier would leave the object half updated.
    std::string version = TextMember(app, "version", Version);
    Identifier = TextMember(app, "identifier", Identifier);
    Version = std::move(version);
}

std::span<const platform::json::SettingKey> AppInfo::SettingKeys() noexcept { return AppKeys; }

}  // namespace platform::engine
