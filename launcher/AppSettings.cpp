#include "launcher/AppSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "launcher/DeploymentSettings.h"
#include "launcher/LastGoodBuild.h"
#include "launcher/LaunchScreenProgress.h"
#include "launcher/OutcomeReporter.h"
#include "launcher/ReleaseSignature.h"
#include "platform/engine/AppInfo.h"
#include "platform/json/SettingsFile.h"
#include "platform/web/WebSettings.h"
#include "view/LauncherView.h"

namespace game::launcher {

namespace {

using platform::json::SettingKey;

[[noreturn]] void ThrowUnreadableBundle(const std::filesystem::path& bundle, const std::string& reason) {
    throw std::runtime_error("web setting \"caBundle\" names no file that can be read: " + bundle.string() +
                             ": " + reason);
}

// A FIFO or a device is refused before it is opened, so the check never waits on one.
void CheckCaBundle(const std::filesystem::path& bundle) {
    if (bundle.empty()) return;
    std::error_code error;
    const auto status = std::filesystem::status(bundle, error);
    if (error) ThrowUnreadableBundle(bundle, error.message());
    if (!std::filesystem::is_regular_file(status)) ThrowUnreadableBundle(bundle, "not a regular file");
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(bundle.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) ThrowUnreadableBundle(bundle, std::strerror(errno));
}

}  // namespace

// Sections without a key table ("scene", "fonts", "editorModules") hold lists or names of the
// app's own choosing; their readers check them.
std::span<const SettingKey> AppSettingSections() noexcept {
    static const SettingKey sections[] = {
        {"app", platform::engine::AppInfo::SettingKeys()},
        {"deployment", DeploymentSettings::SettingKeys()},
        {"web", platform::web::WebSettings::SettingKeys()},
        {"notice", game::view::LauncherView::NoticeKeys()},
        {"launchScreen", LaunchScreenProgress::SettingKeys()},
        {"releaseSigning", SigningSettings::SettingKeys()},
        {"lastGoodFallback", FallbackSettings::SettingKeys()},
        {"outcomeReports", OutcomeReportSettings::SettingKeys()},
        {"scene"},
        {"fonts"},
        {"editorModules"},
    };
    return sections;
}

void CheckAppSettings(const nlohmann::json& settings) {
    platform::json::CheckKnownKeys(settings, AppSettingSections());
    DeploymentSettings::FromSettings(settings);
    const auto web = platform::web::WebSettings::FromJson(settings.value("web", nlohmann::json::object()));
    CheckCaBundle(web.CaBundle);
}

}  // namespace game::launcher
