// OutcomeLine: one line of a log sink's JSON-lines log read as an outcome report
// (view/OutcomeReportFormat.h), checked as untrusted input.
//
// A report's values come from devices, so each is held to the shape its member has before it
// reaches a store: channel, tag and game version a short name ([A-Za-z0-9._-], 1 to 64
// characters; tag and game version may be empty), the digests 32 lower-case hex digits or empty
// (a launch that never learnt its build: tag and digests empty), the launch
// 16 hex digits, outcome one of the known kinds, cause empty or [a-z0-9_] up to 32, the numbers
// decimal within their ranges (rung 0..3, bucket 0..9999, or absent or empty, times NotMeasured or more).
// deploy/clickhouse/health.sql holds its view to the same rules, so both stores count the same
// lines.
//
// Pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace game::packages::pack {

struct OutcomeRecord {
    std::string Time;  // the sink's time of arrival, as it wrote it
    std::string Launch;
    std::string Outcome;
    std::string Cause;
    std::string Channel;
    std::string Tag;
    std::string Core;
    std::string Main;
    std::int64_t Bucket = -1;  // -1: the report named no bucket
    std::int64_t BuildType = 0;
    std::string GameVersion;
    std::int64_t Rung = 0;
    std::int64_t Bytes = 0;
    std::int64_t VersionMs = -1;
    std::int64_t DownloadMs = -1;
    std::int64_t LoadMs = -1;
    std::int64_t EntryMs = -1;
};

class OutcomeLineError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The line's report when it is an outcome report; nullopt for any other report the sink logs
// (an error report); throws OutcomeLineError naming the member when the line is not a JSON
// object, or an outcome report with a missing or malformed value.
std::optional<OutcomeRecord> ReadOutcomeLine(std::string_view line);

}  // namespace game::packages::pack
