// AppInfo: what the engine tells its components about the running app.
//
// Set once when the engine is made (the player reads it from its flags and the app's settings)
// and read-only afterwards. The player can pretend to be another platform, so that every
// platform's path of the launcher runs on a desktop.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/json/SettingKey.h"

namespace platform::engine {

enum class RuntimePlatform {
    Android,
    IPhonePlayer,
    LinuxPlayer,
    WindowsPlayer,
    OSXPlayer,
    LinuxServer,
    WindowsServer,
    OSXServer,
};

// "android", "ios", "linux", "windows", "macos", "linux-server", "windows-server", "macos-server".
std::string_view ToString(RuntimePlatform platform) noexcept;
// The platform named by one of the texts above, or none.
std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view name) noexcept;

struct AppInfo {
    bool IsEditor = false;
    RuntimePlatform Platform = RuntimePlatform::LinuxPlayer;
    // The version name of the installed app package, e.g. "1.0.5".
    std::string Version = "1.0.0";
    // The application id of the installed app package, e.g. "com.example.game".
    std::string Identifier = "com.example.game";

    // Takes "version" and "identifier" from the "app" object of the app's settings, where present.
    // On failure (not an object, a member that is not a text) throws std::invalid_argument naming
    // the member and leaves this as it was.
    void ReadSettings(const nlohmann::json& app);
    // The keys of the "app" object that ReadSettings reads.
    static std::span<const platform::json::SettingKey> SettingKeys() noexcept;
};

struct AppPaths {
    // Persistent, writable data of the app (the sandbox folder).
    std::filesystem::path SandboxPath;
    // The read-only data folder shipped inside the app package.
    std::filesystem::path DataPath;
    // The app's built-in resources.
    std::filesystem::path ResourcesPath;
};

}  // namespace platform::engine
