// OutcomeReportFormat: the outcome report of one launch as it travels to the log host, and as
// the host's log sink records it. The device writes it (view/OutcomeReport.h); the release tools
// read it back from the sink's log (tools/launcher-pack/OutcomeLine.h). Constants only.
//
// A report is one HTTPS GET to OutcomePath on the log host, without body or extra headers:
//   /logstores/client/outcome?v=1&launch=<16 hex>&outcome=<kind>&cause=<kind or empty>
//     &channel=<name>&tag=<metas tag>&core=<md5>&main=<md5>&bucket=<0..9999, or absent>
//     &buildType=<decimal>&gameVersion=<text>&rung=<0..3>&bytes=<decimal>
//     &versionMs=<n>&downloadMs=<n>&loadMs=<n>&entryMs=<n>
// each value an RFC 3986 data string. `launch` is drawn at random for each launch and names the
// report, so a copy sent again from the queue counts once; it is not the install id, which never
// leaves the device. The times are milliseconds of the launch's monotonic clock, NotMeasured
// where the launch never reached the step (entryMs of a launch that did not call the entry).
//
// The sink appends one JSON object per report to its log, the query as it arrived:
//   {"time":"2026-01-02T03:04:05+00:00","remote":"127.0.0.1","status":204,
//    "path":"/logstores/client/outcome","query":"v=1&launch=..."}
// Error report lines (the remote log service's path) carry no "path" member and are not outcomes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace game::view {

inline constexpr std::string_view OutcomePath = "/logstores/client/outcome";
inline constexpr std::string_view OutcomeFormatVersion = "1";
inline constexpr std::int64_t NotMeasured = -1;

// How a launch ended, as `outcome` names it.
inline constexpr std::string_view OutcomeEntry = "entry";        // the game's entry was called
inline constexpr std::string_view OutcomeFallback = "fallback";  // the last good build ran instead
inline constexpr std::string_view OutcomeRefused = "refused";    // the answer's release was refused
inline constexpr std::string_view OutcomeRestart = "restart";    // the ladder restarted the process
inline constexpr std::string_view OutcomeFailed = "failed";      // the launch ended without the entry
inline constexpr std::array<std::string_view, 5> OutcomeKinds{OutcomeEntry, OutcomeFallback, OutcomeRefused,
                                                              OutcomeRestart, OutcomeFailed};

// The first cause where a launch failed, as `cause` names it (empty when nothing failed).
inline constexpr std::string_view CauseVersionFailed = "version_failed";
inline constexpr std::string_view CauseDownloadFailed = "download_failed";
inline constexpr std::string_view CauseMd5Mismatch = "md5_mismatch";
inline constexpr std::string_view CauseSignatureRefused = "signature_refused";
inline constexpr std::string_view CauseLoadFailed = "load_failed";
inline constexpr std::string_view CauseFallback = "fallback";

// The highest rung of the retry ladder a launch reached, as `rung` counts it.
enum class ReportedRung : std::uint8_t { FirstAttempt = 0, AutomaticRetry = 1, RetryPanel = 2, Restart = 3 };

}  // namespace game::view
