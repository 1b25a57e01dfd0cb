/*
 * Copies the settings' notice texts into name and text pairs, with one key table driving both the
 * lookup and the published key list, so the two cannot drift apart.
 */
#include "view/LaunchNotice.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace game::view {

namespace {

constexpr platform::json::SettingKey NoticeVariables[] = {
    {"val"},
    {"val2"},
    {"val3"},
    {"val4"},
};

}  // namespace

std::span<const platform::json::SettingKey> LaunchNotice::SettingKeys() noexcept { return NoticeVariables; }

LaunchNotice LaunchNotice::FromSection(const nlohmann::json* section) {
    if (section == nullptr || !section->is_object())
        throw std::runtime_error("the app's settings have no \"notice\" object for the launch screen");
    LaunchNotice notice;
    for (const auto& key : NoticeVariables) {
        const std::string name(key.Name);
        const auto value = section->find(name);
        // A number or null under a key is refused like an absent key, while an empty string passes
        // because only the type is checked.
        if (value == section->end() || !value->is_string())
            throw std::runtime_error("the app's settings lack the notice text \"" + name + "\"");
        notice.Variables.emplace_back(name, value->get<std::string>());
    }
    return notice;
}

}  // namespace game::view
