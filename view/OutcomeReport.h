// OutcomeReport: the outcome of one launch, and its report's query as it travels to the log
// host (OutcomeReportFormat.h has the layout).
//
// The launch fills a LaunchOutcome as it goes; AppendOutcomeQuery writes it in the order of the
// format, each value an RFC 3986 data string (LaunchReport.h's AppendDataString), the bucket
// left out when the launch has none. Pure function; it throws only std::bad_alloc.
#pragma once

#include <fmt/format.h>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "view/OutcomeReportFormat.h"

namespace game::view {

struct LaunchOutcome {
    std::string Launch;  // 16 hex digits drawn for this launch
    std::string_view Outcome = OutcomeFailed;
    std::string Cause;  // the first cause; empty when nothing failed
    std::string Channel;
    std::string Tag;
    std::string Core;
    std::string Main;
    std::optional<std::uint16_t> Bucket;
    std::uint8_t BuildType = 0;
    std::string GameVersion;
    ReportedRung Rung = ReportedRung::FirstAttempt;
    std::uint64_t Bytes = 0;
    std::int64_t VersionMs = NotMeasured;
    std::int64_t DownloadMs = NotMeasured;
    std::int64_t LoadMs = NotMeasured;
    std::int64_t EntryMs = NotMeasured;
};

// Appends the query, without the leading "?".
void AppendOutcomeQuery(fmt::memory_buffer& out, const LaunchOutcome& outcome);

}  // namespace game::view
