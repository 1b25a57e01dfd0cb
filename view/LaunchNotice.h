// LaunchNotice: the publication notice the launch screen shows, the app settings' "notice" section:
//
//     "notice": {"val": "<publisher>", "val2": "<publication number>", "val3": "<operator>",
//                "val4": "<approval number>"}
//
// The four texts fill the notice's variables {val} to {val4}. All four are required: a screen
// without its notice must not ship, so a missing one is a settings error at start. The launch's
// host reads this once with the rest of the app's settings and provides it to the engine as a
// service, where LauncherView::Create finds it. A plain value; any thread.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/json/SettingKey.h"

namespace game::view {

struct LaunchNotice {
    // Each variable's name ("val" ... "val4") with its text, in the order of SettingKeys().
    std::vector<std::pair<std::string, std::string>> Variables;

    // `section` is the settings' "notice" member, null when they have none. Throws
    // std::runtime_error "the app's settings have no \"notice\" object for the launch screen" or
    // "the app's settings lack the notice text \"<name>\"" when a text is missing or not a text.
    static LaunchNotice FromSection(const nlohmann::json* section);
    // The keys of the "notice" section.
    static std::span<const platform::json::SettingKey> SettingKeys() noexcept;
};

}  // namespace game::view
