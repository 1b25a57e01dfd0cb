/*
 * Parses a settings text, lays one settings object over another and rejects keys that the
 * SettingKey tables do not list. Failures leave as JsonError: a syntax error carries its line and
 * column, an unknown key the nearest known one by edit distance or, when none is near, the list of
 * known keys. The functions share no state.
 */
#include "platform/json/SettingsFile.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace platform::json {

namespace {

// The cast matters: std::tolower is undefined for a negative char, as UTF-8 bytes can be.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Edits (insert, delete, replace, swap of neighbours) between two keys, letter case aside.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i characters of `a` and the first j of `b`; the
    // zero row and column are pure inserts and deletes.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swap of neighbours costs one edit, so "prot" is 1 away from "port", not 2.
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// nlohmann's text after its own "... at line L, column C: " prefix, which counts differently.
std::string Reason(const nlohmann::json::parse_error& error) {
    const std::string what = error.what();
    const auto column = what.find("column ");
    const auto colon = column == std::string::npos ? std::string::npos : what.find(": ", column);
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

std::string Where(std::string_view text, std::size_t byte) {
    const std::size_t end = std::min(byte == 0 ? 0 : byte - 1, text.size());
    const std::string_view before = text.substr(0, end);
    const std::size_t line = 1 + static_cast<std::size_t>(std::ranges::count(before, '\n'));
    const auto lastBreak = before.rfind('\n');
    const std::size_t column = 1 + (lastBreak == std::string_view::npos ? end : end - lastBreak - 1);
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string KnownList(std::span<const SettingKey> keys) {
    std::string list;
    for (const auto& key : keys) {
        if (!list.empty()) list += ", ";
        list += key.Name;
    }
    return list;
}

}  // namespace

nlohmann::json ParseSettingsText(std::string_view text, std::string_view name) {
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& error) {
        throw JsonError(std::string(name) + ": " + Where(text, error.byte) + ": " + Reason(error));
    }
    if (!json.is_object()) throw JsonError(std::string(name) + " is not one JSON object");
    return json;
}

void MergeSettings(nlohmann::json& settings, const nlohmann::json& override) {
    if (!settings.is_object() || !override.is_object())
        throw JsonError("settings and their override must both be JSON objects");
    for (const auto& [name, value] : override.items()) {
        // A missing name is inserted as null, which is no object, so the override's value is then
        // assigned whole. Arrays are replaced, not joined, and a null overrides like any other
        // value.
        auto& target = settings[name];
        if (value.is_object() && target.is_object())
            MergeSettings(target, value);
        else
            target = value;
    }
}

void CheckKnownKeys(const nlohmann::json& object, std::span<const SettingKey> keys, std::string_view where) {
    // A value of another type passes here; only key names are checked.
    if (!object.is_object()) return;
    const std::string prefix = where.empty() ? std::string() : std::string(where) + ".";
    for (const auto& [name, value] : object.items()) {
        // The match is exact, so a key differing only in letter case is unknown, yet gets the
        // right suggestion at distance 0.
        const auto known = std::ranges::find(keys, std::string_view(name), &SettingKey::Name);
        if (known == keys.end()) {
            const auto nearest = NearestKey(name, keys);
            throw JsonError("unknown setting " + prefix + name +
                            (nearest ? ": did you mean " + std::string(*nearest) + "?"
                                     : " (known: " + KnownList(keys) + ")"));
        }
        if (!known->Members.empty()) CheckKnownKeys(value, known->Members, prefix + name);
    }
}

std::optional<std::string_view> NearestKey(std::string_view key, std::span<const SettingKey> keys) {
    // Keys of up to four characters allow one edit, longer ones two.
    const std::size_t nearEnough = key.size() <= 4 ? 1 : 2;
    std::optional<std::string_view> nearest;
    std::size_t best = nearEnough + 1;
    for (const auto& known : keys) {
        const std::size_t distance = EditDistance(key, known.Name);
        // Strictly less, so the first listed key wins a tie. The result views the table's own text
        // and must not outlive it.
        if (distance < best) {
            best = distance;
            nearest = known.Name;
        }
    }
    return nearest;
}

}  // namespace platform::json
