#include "platform/engine/AppInfo.h"

#include <array>
#include <utility>

namespace platform::engine {

namespace {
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
}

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

}  // namespace platform::engine
