// LaunchScreenProgress: the launch screen's progress bar following the bytes the launch's package
// downloads have received, for apps whose settings ask for it:
//
//     "launchScreen": { "progressFollowsDownload": true }
//
// Without that setting (or with false) the bar keeps the launch screen's own 3-second tween and
// the launcher never makes one of these. Following, every report of the download progress sets
// the bar to the whole launch's share of bytes received (which ends the tween); while the length
// of any download is unknown the bar is left as it is, its tween running on. Status texts are
// not touched, and a launch that downloads nothing keeps the tween.
//
// The subscription lives exactly as long as this object, which the launcher owns: the bar stops
// following when the launcher's object is destroyed after the game's entry. Main thread only.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <span>

#include "launcher/DownloadProgress.h"
#include "platform/json/SettingKey.h"

namespace game::launcher {

// The app settings' "launchScreen" section.
struct LaunchScreenSettings {
    bool ProgressFollowsDownload = false;

    // `section` is the settings' "launchScreen" member, null when they have none (the defaults).
    // Throws std::runtime_error when it is not an object or a member is not of its type.
    static LaunchScreenSettings FromSection(const nlohmann::json* section);
    static std::span<const platform::json::SettingKey> SettingKeys() noexcept;
};

class LaunchScreenProgress {
public:
    explicit LaunchScreenProgress(DownloadProgress& progress);
    ~LaunchScreenProgress();
    LaunchScreenProgress(const LaunchScreenProgress&) = delete;
    LaunchScreenProgress& operator=(const LaunchScreenProgress&) = delete;

private:
    static void Show(const LaunchProgress& launch);

    DownloadProgress& _progress;
    DownloadProgress::Subscription _subscription;
};

}  // namespace game::launcher
