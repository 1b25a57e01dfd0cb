/*
 * Turns a release statement into JSON text and back. Writing checks the limits first, then fills
 * an object that keeps insertion order, so the order of the assignments is the order of the text.
 * Reading tests the raw text, compares the copied members with the answer, then takes each field
 * through a helper that checks its type. Both directions share one list of copied members. No
 * signature is computed or checked here, and no state outlives a call.
 */
#include "packages/ReleaseStatement.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <set>
#include <vector>

namespace game::packages {

namespace {

using Json = nlohmann::ordered_json;

// One JSON object and nothing else, each member once at every depth. The members' names are
// compared as the parser unescaped them, so "app" and "\u0061pp" are the same member.
Json ParseStrictObject(std::string_view text) {
    // The parser takes a NUL for the end of its input, so without this test {} followed by a NUL
    // and x} would pass the brace test below and parse as {}, its tail unread.
    if (text.find('\0') != std::string_view::npos)
        throw StatementFormatError("the statement holds a NUL byte");
    // The parser skips white space around a value, so the braces are tested on the raw text: a
    // leading blank or a trailing newline is refused here.
    if (!text.starts_with('{') || !text.ends_with('}'))
        throw StatementFormatError("the statement is not one JSON object and nothing else");
    // One set of names for each object still open, innermost last, so equal names in different
    // objects do not clash: {"a":{"a":1},"a":2} passes the inner "a" and is caught at the last
    // one.
    std::vector<std::set<std::string>> objects;
    std::string repeated;
    const Json::parser_callback_t noteMembers = [&](int, nlohmann::json::parse_event_t event, Json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) objects.emplace_back();
        if (event == Event::object_end && !objects.empty()) objects.pop_back();
        if (event == Event::key && !objects.empty() &&
            !objects.back().insert(parsed.get<std::string>()).second && repeated.empty())
            repeated = parsed.get<std::string>();
        return true;
    };
    // With exceptions off, a syntax error gives a discarded value, so it leaves as a
    // StatementFormatError below and not as the library's own type.
    Json json = Json::parse(text, noteMembers, false);
    if (json.is_discarded() || !json.is_object())
        throw StatementFormatError("the statement is not a JSON object");
    if (!repeated.empty())
        throw StatementFormatError("the statement names '" + repeated + "' more than once");
    return json;
}

const Json& Member(const Json& object, const char* name, const char* where = "the statement") {
    const auto it = object.find(name);
    if (it == object.end()) throw StatementFormatError(fmt::format("{0} has no '{1}'", where, name));
    return *it;
}

std::string Text(const Json& object, const char* name, const char* where = "the statement") {
    const auto& value = Member(object, name, where);
    if (!value.is_string()) throw StatementFormatError(fmt::format("{0}'s '{1}' is not a text", where, name));
    return value.get<std::string>();
}

std::uint64_t Counter(const Json& object, const char* name) {
    const auto& value = Member(object, name);
    // The parser stores -1 as signed and 1.0 or 1e3 as floating point, so the type test refuses
    // them; 9007199254740991 is the largest value taken.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > MaxCounter)
        throw StatementFormatError(
            fmt::format("the statement's '{0}' is not a whole number from 0 to {1}", name, MaxCounter));
    return value.get<std::uint64_t>();
}

bool IsBuildType(const std::string& text) {
    if (text == AnyBuildType) return true;
    // Three digits at most keep std::stoi from overflowing. Serves compares texts, so a leading
    // zero is refused to leave each number one spelling: "0" and "255" pass, "07" and "256" do
    // not.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
        (text.size() > 1 && text[0] == '0'))
        return false;
    return std::stoi(text) <= 255;
}

ReleaseChannel Channel(const Json& statement) {
    const auto& channel = Member(statement, "channel");
    if (!channel.is_object()) throw StatementFormatError("the statement's 'channel' is not an object");
    ReleaseChannel read{Text(channel, "buildType", "the channel"), Text(channel, "isPre", "the channel")};
    read.Check();
    return read;
}

AppVersionRange AppVersions(const Json& statement) {
    const auto& range = Member(statement, "appVersions");
    if (!range.is_object()) throw StatementFormatError("the statement's 'appVersions' is not an object");
    return {Text(range, "min", "the app version range"), Text(range, "max", "the app version range")};
}

// The members a launcher that predates the signed answer reads from the statement itself. They are
// written as copies of the answer's, so devices still running such a launcher keep accepting new
// releases, and read back only to refuse a copy that differs from the answer it copies.
constexpr const char* EarlierLauncherMembers[] = {"asmCore", "asmMain", "asmMetas", "serverVersion"};

// A member the answer lacks, or holds as anything but a string, is left out;
// CheckEarlierLauncherCopies accepts a missing copy on the way back.
void CopyForEarlierLaunchers(const Json& answer, Json& statement) {
    for (const char* name : EarlierLauncherMembers) {
        const auto it = answer.find(name);
        if (it != answer.end() && it->is_string()) statement[name] = *it;
    }
}

void CheckEarlierLauncherCopies(const Json& statement) {
    const auto& answer = Member(statement, "answer");
    for (const char* name : EarlierLauncherMembers) {
        const auto copy = statement.find(name);
        if (copy == statement.end()) continue;
        // When the answer is not an object, end() stands for "not found", so a copy beside it is
        // refused, just as a copy of a member the answer lacks.
        const auto original = answer.is_object() ? answer.find(name) : answer.end();
        if (original == answer.end() || *original != *copy)
            throw StatementFormatError(fmt::format("the statement's '{0}' differs from its answer's", name));
    }
}

std::string AnswerText(const Json& statement) {
    const auto& answer = Member(statement, "answer");
    if (!answer.is_object()) throw StatementFormatError("the statement's 'answer' is not an object");
    // The text is written anew from the parsed value: member order stays, but { "a" : 1 } returns
    // as {"a":1}, so it need not match the signed bytes.
    return answer.dump();
}

// The caller must ensure that `at + count` stays inside `text`. `read` is only ever cleared, so
// one flag gathers the outcome of several calls; after a non-digit the value is meaningless and
// must not be used.
unsigned Digits(std::string_view text, std::size_t at, std::size_t count, bool& read) {
    unsigned value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') read = false;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
}

}  // namespace

bool ReleaseChannel::Serves(std::string_view buildType, std::string_view isPre) const {
    return (BuildType == AnyBuildType || BuildType == buildType) && IsPre == isPre;
}

void ReleaseChannel::Check() const {
    if (!IsBuildType(BuildType))
        throw StatementFormatError("the channel's build type is neither \"*\" nor a number from 0 to 255: " +
                                   BuildType);
    if (IsPre != "0" && IsPre != "1")
        throw StatementFormatError("the channel's isPre is neither 0 nor 1: " + IsPre);
}

std::string ReleaseChannel::Describe() const {
    return BuildType == AnyBuildType ? "every build type, isPre " + IsPre
                                     : "build type " + BuildType + ", isPre " + IsPre;
}

std::string StatementText(const ReleaseStatement& statement) {
    if (statement.Counter > MaxCounter || statement.FallbackFloor > MaxCounter)
        throw StatementFormatError(fmt::format("a statement's counters are at most {0}", MaxCounter));
    if (statement.Expires > LatestUtcTime())
        throw StatementFormatError("a statement expires at the latest " + UtcTimeText(LatestUtcTime()));
    // Text that does not parse comes back discarded, which is not an object, so the next test
    // covers both cases.
    const Json answer = Json::parse(statement.Answer, nullptr, false);
    if (!answer.is_object()) throw StatementFormatError("a statement signs a version answer, a JSON object");
    Json json;
    json["app"] = statement.App;
    json["platform"] = statement.Platform;
    json["channel"] = {{"buildType", statement.Channel.BuildType}, {"isPre", statement.Channel.IsPre}};
    json["appVersions"] = {{"min", statement.AppVersions.Min}, {"max", statement.AppVersions.Max}};
    json["counter"] = statement.Counter;
    json["fallbackFloor"] = statement.FallbackFloor;
    json["expires"] = UtcTimeText(statement.Expires);
    json["keyId"] = statement.KeyId;
    CopyForEarlierLaunchers(answer, json);
    json["answer"] = answer;
    return json.dump();
}

ReleaseStatement ParseStatement(std::string_view text) {
    const Json json = ParseStrictObject(text);
    CheckEarlierLauncherCopies(json);
    // The initializers must follow the field order of ReleaseStatement and run in that order, so
    // the first bad member is the one reported. Neighbours of one type, such as the two counters,
    // would swap without a compile error.
    return ReleaseStatement{Text(json, "app"),
                            Text(json, "platform"),
                            Channel(json),
                            AppVersions(json),
                            Counter(json, "counter"),
                            Counter(json, "fallbackFloor"),
                            ParseUtcTime(Text(json, "expires")),
                            Text(json, "keyId"),
                            AnswerText(json)};
}

std::string UtcTimeText(std::chrono::sys_seconds time) {
    // Rounding down, not toward zero, keeps the time of day from going negative before 1970: one
    // second before the epoch gives day -1 and 86399 seconds, 23:59:59.
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss clock(time - day);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

std::chrono::sys_seconds ParseUtcTime(std::string_view text) {
    // Digits only where digits belong: no sign, no blank, no wider field.
    bool read = text.size() == 20 && text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':' &&
                text[16] == ':' && text[19] == 'Z';
    if (read) {
        const unsigned year = Digits(text, 0, 4, read), month = Digits(text, 5, 2, read),
                       day = Digits(text, 8, 2, read), hours = Digits(text, 11, 2, read),
                       minutes = Digits(text, 14, 2, read), seconds = Digits(text, 17, 2, read);
        // Two digits reach 99 at most, which month and day hold unchanged, so ok() judges the
        // numbers as written and refuses month 13 or 30 February.
        const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(year)),
                                               std::chrono::month(month), std::chrono::day(day)};
        if (read && date.ok() && hours <= 23 && minutes <= 59 && seconds <= 59)
            return std::chrono::sys_days(date) + std::chrono::hours(hours) + std::chrono::minutes(minutes) +
                   std::chrono::seconds(seconds);
    }
    throw StatementFormatError("not a UTC time of the form YYYY-MM-DDTHH:MM:SSZ: " +
                               std::string(text.substr(0, 40)));
}

std::chrono::sys_seconds LatestUtcTime() {
    using namespace std::chrono;
    // One second more needs a five-digit year, which {:04} would write in full, giving 21
    // characters that ParseUtcTime refuses.
    return sys_days(year(9999) / December / 31) + hours(23) + minutes(59) + seconds(59);
}

}  // namespace game::packages
