/*
 * Turns a JSON object into WebSettings, starting from the defaults and overwriting just the
 * settings whose keys are present. A value of the wrong type or range throws std::invalid_argument
 * naming the setting, so no partly read settings reach the caller. The key tables list the
 * accepted names separately from the code that reads them, so a new setting has to be added in
 * both places.
 */
#include "platform/web/WebSettings.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace platform::web {

namespace {

// A missing key leaves the target untouched. Zero, negative numbers, fractions and even 2.0 are
// refused, since JSON numbers written with a decimal point are not integers here.
template <typename Number>
void ReadPositive(const nlohmann::json& object, const char* name, Number& target) {
    auto member = object.find(name);
    if (member == object.end()) return;
    if (!member->is_number_integer() || member->get<long long>() <= 0) {
        throw std::invalid_argument(std::string("web setting \"") + name +
                                    "\" must be a positive whole number");
    }
    target = static_cast<Number>(member->get<long long>());
}

template <typename Duration>
void ReadDuration(const nlohmann::json& object, const char* name, Duration& target) {
    auto count = target.count();
    ReadPositive(object, name, count);
    target = Duration(count);
}

using platform::json::SettingKey;

constexpr SettingKey BodyCapKeys[] = {
    {"api"},
    {"content"},
    {"report"},
};

// "bodyCaps" is the one key with a nested object, so it carries the table of the names inside it.
constexpr SettingKey Keys[] = {
    {"connectTimeoutMs"}, {"stallSeconds"},        {"stallBytesPerSecond"},
    {"deadlineMs"},       {"contentDeadlineMs"},   {"maxRedirects"},
    {"caBundle"},         {"allowPlainWebSocket"}, {"bodyCaps", BodyCapKeys},
};

}  // namespace

std::span<const platform::json::SettingKey> WebSettings::SettingKeys() noexcept { return Keys; }

WebSettings WebSettings::FromJson(const nlohmann::json& settings) {
    if (!settings.is_object()) throw std::invalid_argument("web settings must be a JSON object");
    WebSettings result;
    ReadDuration(settings, "connectTimeoutMs", result.ConnectTimeout);
    ReadDuration(settings, "stallSeconds", result.StallTime);
    ReadPositive(settings, "stallBytesPerSecond", result.StallBytesPerSecond);
    ReadDuration(settings, "deadlineMs", result.Deadline);
    if (settings.contains("contentDeadlineMs")) {
        // The starting 0 never reaches the result: with the key present, ReadDuration either
        // stores a positive value or throws. Without the key, ContentDeadline keeps its default.
        std::chrono::milliseconds contentDeadline{0};
        ReadDuration(settings, "contentDeadlineMs", contentDeadline);
        result.ContentDeadline = contentDeadline;
    }
    ReadPositive(settings, "maxRedirects", result.MaxRedirects);
    if (auto bundle = settings.find("caBundle"); bundle != settings.end()) {
        if (!bundle->is_string()) throw std::invalid_argument("web setting \"caBundle\" must be a text");
        result.CaBundle = bundle->get<std::string>();
    }
    if (auto plain = settings.find("allowPlainWebSocket"); plain != settings.end()) {
        if (!plain->is_boolean())
            throw std::invalid_argument("web setting \"allowPlainWebSocket\" must be true or false");
        result.AllowPlainWebSocket = plain->get<bool>();
    }
    if (auto caps = settings.find("bodyCaps"); caps != settings.end()) {
        if (!caps->is_object()) throw std::invalid_argument("web setting \"bodyCaps\" must be a JSON object");
        // Each cap is read on its own into the slot its RequestKind indexes, so {"api": 1024}
        // changes that cap and leaves the other two at their defaults.
        ReadPositive(*caps, "api", result.BodyCaps[static_cast<std::size_t>(RequestKind::Api)]);
        ReadPositive(*caps, "content", result.BodyCaps[static_cast<std::size_t>(RequestKind::Content)]);
        ReadPositive(*caps, "report", result.BodyCaps[static_cast<std::size_t>(RequestKind::Report)]);
    }
    return result;
}

}  // namespace platform::web
