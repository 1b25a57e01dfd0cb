/*
 * Converts a release statement to JSON text and back. Writing fills an ordered object, so equal
 * statements give equal bytes; reading fetches each member through Member, whose checks name the
 * one at fault. The expiry passes through the two time functions, which work in whole UTC seconds.
 */
#include "packages/ReleaseStatement.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdio>

namespace game::packages {

namespace {

const nlohmann::json& Member(const nlohmann::json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end()) throw StatementFormatError(std::string("the statement has no '") + name + "'");
    return *it;
}

std::string Text(const nlohmann::json& object, const char* name) {
    const auto& value = Member(object, name);
    if (!value.is_string())
        throw StatementFormatError(std::string("the statement's '") + name + "' is not a text");
    return value.get<std::string>();
}

std::uint64_t Counter(const nlohmann::json& object) {
    const auto& value = Member(object, "counter");
    // The parser stores only non-negative integers that fit 64 bits as unsigned, so -1, 1.0 and
    // 2^64 are all refused here.
    if (!value.is_number_unsigned())
        throw StatementFormatError("the statement's 'counter' is not a whole number of at least 0");
    return value.get<std::uint64_t>();
}

}  // namespace

std::string StatementText(const ReleaseStatement& statement) {
    // Keeps members in the order they are inserted; the plain json type would sort them by name.
    nlohmann::ordered_json json;
    json["app"] = statement.App;
    json["platform"] = statement.Platform;
    json["asmCore"] = statement.AsmCore;
    json["asmMain"] = statement.AsmMain;
    json["asmMetas"] = statement.AsmMetas;
    json["serverVersion"] = statement.ServerVersion;
    json["counter"] = statement.Counter;
    json["expires"] = UtcTimeText(statement.Expires);
    json["keyId"] = statement.KeyId;
    return json.dump();
}

ReleaseStatement ParseStatement(std::string_view text) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    // With exceptions off, malformed text parses to a discarded value, which is not an object
    // either, so this one test covers both cases.
    if (!json.is_object()) throw StatementFormatError("the statement is not a JSON object");
    // The values follow the field order of ReleaseStatement. Braces evaluate left to right, so the
    // first faulty member is the one reported; unknown members are ignored.
    return ReleaseStatement{Text(json, "app"),      Text(json, "platform"),
                            Text(json, "asmCore"),  Text(json, "asmMain"),
                            Text(json, "asmMetas"), Text(json, "serverVersion"),
                            Counter(json),          ParseUtcTime(Text(json, "expires")),
                            Text(json, "keyId")};
}

std::string UtcTimeText(std::chrono::sys_seconds time) {
    // floor rounds towards the past, so the time of day stays non-negative before 1970 too: -1
    // second gives 1969-12-31T23:59:59Z.
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss clock(time - day);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

std::chrono::sys_seconds ParseUtcTime(std::string_view text) {
    int year = 0;
    unsigned month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
    int consumed = 0;
    const std::string copy(text);
    // %n does not count among the six fields. It is reached only after the 'Z' has matched, so
    // `consumed` stays 0 when that letter is missing.
    const bool read = copy.size() == 20 &&
                      std::sscanf(copy.c_str(), "%4d-%2u-%2uT%2u:%2u:%2uZ%n", &year, &month, &day, &hours,
                                  &minutes, &seconds, &consumed) == 6 &&
                      consumed == 20;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                           std::chrono::day(day)};
    // ok() knows month lengths and leap years: 2023-02-29 is refused, 2024-02-29 passes.
    if (!read || !date.ok() || hours > 23 || minutes > 59 || seconds > 59)
        throw StatementFormatError("not a UTC time of the form YYYY-MM-DDTHH:MM:SSZ: " + copy);
    return std::chrono::sys_days(date) + std::chrono::hours(hours) + std::chrono::minutes(minutes) +
           std::chrono::seconds(seconds);
}

}  // namespace game::packages
