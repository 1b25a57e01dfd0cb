/*
 * Turns download reports into positions of the launch screen's bar. Constructing a
 * LaunchScreenProgress subscribes the static Show to the given DownloadProgress and destroying it
 * unsubscribes, so the DownloadProgress must outlive the object. Show keeps no state of its own
 * and reaches the bar through the view's singleton. The settings part is strict about its one
 * flag: a value of the wrong type throws instead of counting as off.
 */
#include "launcher/LaunchScreenProgress.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "view/LauncherView.h"

namespace game::launcher {

namespace {

constexpr const char* FollowSetting = "progressFollowsDownload";

constexpr platform::json::SettingKey Keys[] = {
    {FollowSetting},
};

}  // namespace

std::span<const platform::json::SettingKey> LaunchScreenSettings::SettingKeys() noexcept { return Keys; }

LaunchScreenSettings LaunchScreenSettings::FromSection(const nlohmann::json* section) {
    LaunchScreenSettings settings;
    if (section == nullptr) return settings;
    if (!section->is_object()) throw std::runtime_error("the app's setting 'launchScreen' must be an object");
    const auto follow = section->find(FollowSetting);
    if (follow == section->end()) return settings;
    if (!follow->is_boolean())
        throw std::runtime_error(
            "the app's setting 'launchScreen.progressFollowsDownload' must be true or false");
    settings.ProgressFollowsDownload = follow->get<bool>();
    return settings;
}

LaunchScreenProgress::LaunchScreenProgress(DownloadProgress& progress)
    : _progress(progress), _subscription(progress.Subscribe(&LaunchScreenProgress::Show)) {}

LaunchScreenProgress::~LaunchScreenProgress() { _progress.Unsubscribe(_subscription); }

void LaunchScreenProgress::Show(const LaunchProgress& launch) {
    auto* view = view::LauncherView::Instance();
    if (view == nullptr || !launch.Expected) return;
    auto& bar = *view->progress;
    // With 30 of 120 bytes received the share is 0.25, which puts a bar from 0 to 100 at 25. An
    // expected total of 0 counts as complete, which avoids a division by zero, and receiving more
    // than expected stops at 1.
    const double share =
        *launch.Expected == 0
            ? 1.0
            : std::min(1.0, static_cast<double>(launch.Received) / static_cast<double>(*launch.Expected));
    bar.SetValue(bar.Min() + share * (bar.Max() - bar.Min()));
}

}  // namespace game::launcher
