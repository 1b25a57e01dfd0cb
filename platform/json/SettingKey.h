// SettingKey: one key a settings object may hold, as the section's reader lists it.
//
// A reader keeps the keys it reads in one constant table of these next to its reading code, one
// line a key, so a key added to the reader joins the start-up check (SettingsFile.h) in the same
// line. Members, when not empty, are the keys of the object the key holds; without Members a key is
// checked by name only and its value is whatever its reader accepts.
#pragma once

#include <span>
#include <string_view>

namespace platform::json {

struct SettingKey {
    std::string_view Name;
    std::span<const SettingKey> Members = {};
};

}  // namespace platform::json
