/*
 * Turns one line of the log into a checked OutcomeRecord. ReadOutcomeLine parses the JSON, passes
 * over lines with another path, and decodes the query text into named fields. ReportValues holds
 * those fields and hands each out only if it fits the characters, lengths or range asked for.
 * ReadValues sets these limits member by member, and the first value that breaks one ends the
 * reading with an OutcomeLineError, so a partly filled record never leaves.
 */
#include "tools/launcher-pack/OutcomeLine.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "tools/launcher-devserver/FormCodec.h"
#include "view/OutcomeReportFormat.h"

namespace game::packages::pack {

namespace {

using tools::devserver::Fields;

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool IsNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsCauseCharacter(char c) { return (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_'; }

class ReportValues {
public:
    explicit ReportValues(Fields fields) : _fields(std::move(fields)) {}

    // Returns a pointer into this object's own fields, valid only while it lives, or null when the
    // name is absent. If a name occurs twice, the first one counts.
    const std::string* Find(std::string_view name) const {
        auto found =
            std::find_if(_fields.begin(), _fields.end(), [&](const auto& f) { return f.first == name; });
        return found == _fields.end() ? nullptr : &found->second;
    }

    // A minimum of 0 lets the value be empty but not absent: "cause=" passes where a report
    // without cause throws.
    std::string Text(std::string_view name, std::size_t minLength, std::size_t maxLength,
                     bool (*allowed)(char)) const {
        const std::string* value = Find(name);
        if (!value) throw OutcomeLineError("outcome report without \"" + std::string(name) + "\"");
        if (value->size() < minLength || value->size() > maxLength ||
            !std::all_of(value->begin(), value->end(), allowed))
            throw OutcomeLineError("outcome report with a malformed \"" + std::string(name) + "\"");
        return *value;
    }

    // 32 hexadecimal digits, or empty: a launch that never learnt its build.
    std::string Digest(std::string_view name) const {
        std::string digest = Text(name, 0, 32, IsLowerHex);
        // Text has already capped the length at 32, so this leaves just 0 and 32. A digest of 31
        // digits is refused.
        if (!digest.empty() && digest.size() != 32)
            throw OutcomeLineError("outcome report with a malformed \"" + std::string(name) + "\"");
        return digest;
    }

    // Decimal digits (at most 18, so no value overflows), or "-1" where `low` allows it.
    std::int64_t Number(std::string_view name, std::int64_t low, std::int64_t high) const {
        const std::string* value = Find(name);
        if (!value) throw OutcomeLineError("outcome report without \"" + std::string(name) + "\"");
        const bool digits =
            !value->empty() && value->size() <= 18 && std::all_of(value->begin(), value->end(), IsDigit);
        // Stays -1 unless the text is all digits, so the text "-1" then meets the range check as
        // the number -1: it passes with a low of -1 and fails with a low of 0. "-2", "+5" and an
        // empty value are refused as neither digits nor "-1", while "007" reads as 7.
        std::int64_t number = -1;
        if (digits) std::from_chars(value->data(), value->data() + value->size(), number);
        if ((!digits && *value != "-1") || number < low || number > high)
            throw OutcomeLineError("outcome report with a malformed \"" + std::string(name) + "\"");
        return number;
    }

private:
    Fields _fields;
};

// 2^40 ms is about 35 years, and 2^50 bytes is 1 PiB. Both have fewer than 18 digits, so Number
// can read up to them.
constexpr std::int64_t LongestTimeMs = std::int64_t{1} << 40;
constexpr std::int64_t MostBytes = std::int64_t{1} << 50;

OutcomeRecord ReadValues(const ReportValues& values) {
    OutcomeRecord record;
    // The version comes first, so that a report in another format is named as such and not blamed
    // on one of its members.
    if (values.Text("v", 1, 8, IsNameCharacter) != view::OutcomeFormatVersion)
        throw OutcomeLineError("outcome report of an unknown version");
    record.Launch = values.Text("launch", 16, 16, IsLowerHex);
    record.Outcome = values.Text("outcome", 1, 16, IsCauseCharacter);
    if (std::find(view::OutcomeKinds.begin(), view::OutcomeKinds.end(), record.Outcome) ==
        view::OutcomeKinds.end())
        throw OutcomeLineError("outcome report with an unknown \"outcome\"");
    record.Cause = values.Text("cause", 0, 32, IsCauseCharacter);
    record.Channel = values.Text("channel", 1, 64, IsNameCharacter);
    record.Tag = values.Text("tag", 0, 64, IsNameCharacter);
    record.Core = values.Digest("core");
    record.Main = values.Digest("main");
    const std::string* bucket = values.Find("bucket");
    // -1 comes only from an absent or empty bucket. A report that writes "-1" itself is refused,
    // because the range starts at 0.
    record.Bucket = bucket && !bucket->empty() ? values.Number("bucket", 0, 9999) : -1;
    record.BuildType = values.Number("buildType", 0, 255);
    record.GameVersion = values.Text("gameVersion", 0, 64, IsNameCharacter);
    record.Rung = values.Number("rung", 0, 3);
    record.Bytes = values.Number("bytes", 0, MostBytes);
    record.VersionMs = values.Number("versionMs", view::NotMeasured, LongestTimeMs);
    record.DownloadMs = values.Number("downloadMs", view::NotMeasured, LongestTimeMs);
    record.LoadMs = values.Number("loadMs", view::NotMeasured, LongestTimeMs);
    record.EntryMs = values.Number("entryMs", view::NotMeasured, LongestTimeMs);
    return record;
}

}  // namespace

std::optional<OutcomeRecord> ReadOutcomeLine(std::string_view line) {
    // With exceptions turned off, bad JSON gives a discarded value, which is no object and so
    // fails the next test.
    const nlohmann::json logged = nlohmann::json::parse(line, nullptr, false);
    if (!logged.is_object()) throw OutcomeLineError("not a JSON object");
    const auto path = logged.find("path");
    // Decided before query and time are looked at, so other kinds of report aren't held to having
    // them.
    if (path == logged.end() || *path != view::OutcomePath) return std::nullopt;
    const auto query = logged.find("query");
    const auto time = logged.find("time");
    if (query == logged.end() || !query->is_string()) throw OutcomeLineError("no \"query\" text");
    if (time == logged.end() || !time->is_string() || time->get_ref<const std::string&>().empty())
        throw OutcomeLineError("no \"time\" text");
    OutcomeRecord record =
        ReadValues(ReportValues(tools::devserver::DecodeFields(query->get<std::string>())));
    record.Time = time->get<std::string>();
    return record;
}

}  // namespace game::packages::pack
