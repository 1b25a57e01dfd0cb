// SettingsFile: settings as a person writes them (the app's settings file, a settings override),
// read so that a mistake is reported with where it is instead of being taken silently.
//
// A section's reader lists the keys it reads in one table of SettingKey (SettingKey.h);
// CheckKnownKeys refuses any other key of that object and names the nearest known one, so a typo
// ("verison") is an error at start rather than a default that nobody asked for.
//
// Pure functions of their arguments; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>

#include "platform/json/Json.h"
#include "platform/json/SettingKey.h"

namespace platform::json {

// Parses `text`, the contents of the settings file `name`, as one JSON object. On failure throws
// JsonError "<name>: line <L>, column <C>: <what is wrong>", where the reader stopped: at the last
// byte of the unexpected token (lines and columns counted from 1, the column in bytes); or
// "<name> is not one JSON object" for valid JSON of another kind.
nlohmann::json ParseSettingsText(std::string_view text, std::string_view name);

// Lays `override` over `settings` member by member: an object member merges into the object of the
// same name, at any depth; any other value (a text, a number, an array, null) replaces what was
// there. So an override of {"deployment": {"cdnServer": ...}} changes that one host and keeps the
// others. Both must be objects; otherwise throws JsonError and leaves `settings` as it was.
void MergeSettings(nlohmann::json& settings, const nlohmann::json& override);

// On success every member of `object` (and of its members that have Members tables, when those
// are objects) is listed in `keys`. On failure throws JsonError for the first member that is not:
// "unknown setting <where>.<key>: did you mean <nearest>?", or "unknown setting <where>.<key>
// (known: <k1>, <k2>, ...)" when no known key is near. `where` is the object's own path ("web");
// empty for the top level, where the message names the key alone. A non-object passes: its
// reader says what it expects.
void CheckKnownKeys(const nlohmann::json& object, std::span<const SettingKey> keys,
                    std::string_view where = {});

// The known key nearest to `key` when it is near enough to be a likely misspelling (letters
// swapped, one or two letters wrong, missing or extra, letter case aside), or none.
std::optional<std::string_view> NearestKey(std::string_view key, std::span<const SettingKey> keys);

}  // namespace platform::json
