/*
 * Writes a launch outcome as a query string by appending name and value pairs to the caller's
 * buffer in a fixed order. Text values go through percent-encoding, numbers are written directly.
 */
#include "view/OutcomeReport.h"

#include "view/LaunchReport.h"

namespace game::view {

namespace {

void AppendText(fmt::memory_buffer& out, std::string_view name, std::string_view value, bool first = false) {
    if (!first) out.push_back('&');
    out.append(name.data(), name.data() + name.size());
    out.push_back('=');
    AppendDataString(out, value);
}

// Needs no escaping, since decimal digits and the minus sign are unreserved: NotMeasured for
// loadMs gives "&loadMs=-1". The leading "&" is unconditional, so a number cannot open the query.
void AppendNumber(fmt::memory_buffer& out, std::string_view name, std::int64_t value) {
    fmt::format_to(std::back_inserter(out), "&{}={}", name, value);
}

}  // namespace

void AppendOutcomeQuery(fmt::memory_buffer& out, const LaunchOutcome& outcome) {
    AppendText(out, "v", OutcomeFormatVersion, true);
    AppendText(out, "launch", outcome.Launch);
    AppendText(out, "outcome", outcome.Outcome);
    AppendText(out, "cause", outcome.Cause);
    AppendText(out, "channel", outcome.Channel);
    AppendText(out, "tag", outcome.Tag);
    AppendText(out, "core", outcome.Core);
    AppendText(out, "main", outcome.Main);
    // Tests presence, not value: bucket 0 is still written as "&bucket=0".
    if (outcome.Bucket) AppendNumber(out, "bucket", *outcome.Bucket);
    AppendNumber(out, "buildType", outcome.BuildType);
    AppendText(out, "gameVersion", outcome.GameVersion);
    AppendNumber(out, "rung", static_cast<std::int64_t>(outcome.Rung));
    AppendNumber(out, "bytes", static_cast<std::int64_t>(outcome.Bytes));
    AppendNumber(out, "versionMs", outcome.VersionMs);
    AppendNumber(out, "downloadMs", outcome.DownloadMs);
    AppendNumber(out, "loadMs", outcome.LoadMs);
    AppendNumber(out, "entryMs", outcome.EntryMs);
}

}  // namespace game::view
