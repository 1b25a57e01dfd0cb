// The outcome reports the health tests feed the stores: sink log lines composed by the device's
// own report composer and the dev server's sink, at times the test chooses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "view/OutcomeReport.h"

namespace health_fixture {

struct FixtureRelease {
    std::string Channel;
    std::string Tag;
    std::string Core;
    std::string Main;
};

// Two releases on "production" (stable and candidate) and one on "testers".
const FixtureRelease& Stable();
const FixtureRelease& Candidate();
const FixtureRelease& Testers();

// A launch of `release` that reached the entry at once, with these times; a fresh launch id.
game::view::LaunchOutcome GoodLaunch(const FixtureRelease& release, std::int64_t entryMs);
// A launch that ended as `outcome` with `cause`, at `rung`, without reaching the entry.
game::view::LaunchOutcome FailedLaunch(const FixtureRelease& release, std::string_view outcome,
                                       std::string cause, game::view::ReportedRung rung);

// The sink's line for `launch` arriving at `time` ("2026-01-02T03:04:05+00:00").
std::string OutcomeLine(std::string_view time, const game::view::LaunchOutcome& launch);
// An error report's line, which the health store skips.
std::string ErrorReportLine(std::string_view time);

void AppendToFile(const std::filesystem::path& path, std::string_view text);

// The log both stores read in the comparison: the three releases over three hours, every
// outcome and cause, the times spread, one launch sent twice, one error report and one
// malformed outcome report.
std::string ComparisonLog();

}  // namespace health_fixture
