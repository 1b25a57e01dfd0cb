/*
 * Builds launch outcomes for three fixed releases and turns them into sink log lines. A good or
 * failed launch starts from a common base that takes a fresh launch id from a process-wide
 * counter. The outcome is then encoded by the product's query composer and wrapped by the dev
 * server's line writer, so the tests hold no second copy of the log format. The comparison log
 * joins such lines into one text with known totals, which the caller writes to a file.
 */
#include "tests/health/HealthFixture.h"

#include <fmt/format.h>

#include <fstream>
#include <stdexcept>

#include "tools/launcher-devserver/ReportSink.h"

namespace health_fixture {

namespace {

using game::view::LaunchOutcome;
using game::view::ReportedRung;

// Counts up from 0x1000 and pads to 16 hex digits, so the first id is 0000000000001000. The
// counter is shared and unguarded: ids are distinct within one process as long as one thread
// builds the launches.
std::string NextLaunchId() {
    static std::uint64_t next = 0x1000;
    return fmt::format("{:016x}", next++);
}

// Fills what good and failed launches have in common. VersionMs is set here, so failed launches
// carry that time too, though they have no entry time.
LaunchOutcome Base(const FixtureRelease& release) {
    LaunchOutcome launch;
    launch.Launch = NextLaunchId();
    launch.Channel = release.Channel;
    launch.Tag = release.Tag;
    launch.Core = release.Core;
    launch.Main = release.Main;
    launch.BuildType = 2;
    launch.GameVersion = "1.0.5";
    launch.VersionMs = 40;
    return launch;
}

}  // namespace

const FixtureRelease& Stable() {
    static const FixtureRelease release{"production", "m100", std::string(32, 'a'), std::string(32, 'b')};
    return release;
}
// Same tag and digests as Testers(); only the channel differs, so a summary that grouped by build
// alone would merge the two.
const FixtureRelease& Candidate() {
    static const FixtureRelease release{"production", "m101", std::string(32, 'c'), std::string(32, 'd')};
    return release;
}
const FixtureRelease& Testers() {
    static const FixtureRelease release{"testers", "m101", std::string(32, 'c'), std::string(32, 'd')};
    return release;
}

// The other times are derived by integer division: an entryMs of 300 gives a download of 75 and a
// load of 60.
LaunchOutcome GoodLaunch(const FixtureRelease& release, std::int64_t entryMs) {
    LaunchOutcome launch = Base(release);
    launch.Outcome = game::view::OutcomeEntry;
    launch.Bucket = 1234;
    launch.Bytes = 1000;
    launch.DownloadMs = entryMs / 4;
    launch.LoadMs = entryMs / 5;
    launch.EntryMs = entryMs;
    return launch;
}

// Bucket, bytes and the download, load and entry times keep the defaults of LaunchOutcome.
LaunchOutcome FailedLaunch(const FixtureRelease& release, std::string_view outcome, std::string cause,
                           ReportedRung rung) {
    LaunchOutcome launch = Base(release);
    launch.Outcome = outcome;
    launch.Cause = std::move(cause);
    launch.Rung = rung;
    return launch;
}

std::string OutcomeLine(std::string_view time, const LaunchOutcome& launch) {
    fmt::memory_buffer query;
    game::view::AppendOutcomeQuery(query, launch);
    return tools::devserver::ReportSink::Line(time, game::view::OutcomePath, fmt::to_string(query), 204,
                                              "127.0.0.1");
}

// The empty path, in place of OutcomePath, is what sets this line apart from an outcome report.
std::string ErrorReportLine(std::string_view time) {
    return tools::devserver::ReportSink::Line(
        time, "",
        "APIVersion=0.6.0&buildType=2&gameVersion=1.0.5&lastCode=&lastUid=&message=%5BgetVersion%5D", 204,
        "127.0.0.1");
}

// Creates the file when it is missing and otherwise adds to its end, so a caller that wants
// exactly this text needs a new path.
void AppendToFile(const std::filesystem::path& path, std::string_view text) {
    std::ofstream file(path, std::ios::binary | std::ios::app);
    file << text;
    if (!file) throw std::runtime_error("cannot append to " + path.string());
}

// Holds 150 distinct readable launches: 91 stable, 50 candidate and 9 testers. Each call takes new
// launch ids, so two stores can be compared only on the same returned text.
std::string ComparisonLog() {
    using game::view::OutcomeFailed;
    using game::view::OutcomeFallback;
    using game::view::OutcomeRefused;
    using game::view::OutcomeRestart;
    std::string log;
    const char* hours[] = {"2026-01-02T03:10:00+00:00", "2026-01-02T04:20:00+00:00",
                           "2026-01-02T05:30:00+00:00"};
    for (int i = 0; i < 90; ++i) {
        const char* hour = hours[i % 3];
        // 37 and 200 share no factor, so the 90 times are all different and lie in 300 to 499; i =
        // 6 gives 300 + 222 % 200 = 322.
        log += OutcomeLine(hour, GoodLaunch(Stable(), 300 + (i * 37) % 200));
        if (i % 2 == 0) log += OutcomeLine(hour, GoodLaunch(Candidate(), 350 + (i * 53) % 300));
        if (i % 10 == 0) log += OutcomeLine(hour, GoodLaunch(Testers(), 500 + i));
    }
    log += OutcomeLine(hours[0],
                       FailedLaunch(Stable(), OutcomeFailed, "download_failed", ReportedRung::RetryPanel));
    log += OutcomeLine(
        hours[1], FailedLaunch(Candidate(), OutcomeRefused, "signature_refused", ReportedRung::FirstAttempt));
    log += OutcomeLine(
        hours[1], FailedLaunch(Candidate(), OutcomeFallback, "md5_mismatch", ReportedRung::AutomaticRetry));
    log += OutcomeLine(hours[2],
                       FailedLaunch(Candidate(), OutcomeFallback, "load_failed", ReportedRung::FirstAttempt));
    log += OutcomeLine(hours[2],
                       FailedLaunch(Candidate(), OutcomeRestart, "version_failed", ReportedRung::Restart));
    // Kept in a variable because a second GoodLaunch call would take another launch id and count
    // as another launch.
    const LaunchOutcome sentTwice = GoodLaunch(Candidate(), 777);
    log += OutcomeLine(hours[2], sentTwice);
    log += OutcomeLine(hours[2], sentTwice);
    log += ErrorReportLine(hours[1]);
    // Has a launch id of its own, so it can only be dropped for its core and not as a repeat.
    LaunchOutcome malformed = GoodLaunch(Stable(), 100);
    malformed.Core = "not-a-digest";
    log += OutcomeLine(hours[1], malformed);
    return log;
}

}  // namespace health_fixture
