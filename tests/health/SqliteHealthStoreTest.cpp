// The embedded health store on real files: ingest from the sink's log (resuming, rotation,
// repeats, bad lines) and the summary's figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <sstream>

#include "tests/engine/TestEngine.h"
#include "tests/health/HealthFixture.h"
#include "tools/launcher-pack/HealthSummary.h"
#include "tools/launcher-pack/SqliteHealthStore.h"

namespace {

using game::packages::pack::IngestCounts;
using game::packages::pack::MeasuredTime;
using game::packages::pack::ReleaseHealth;
using game::packages::pack::ReleaseKey;
using game::packages::pack::SqliteHealthStore;
using game::packages::pack::SummarizeHealth;
using game::view::ReportedRung;
using namespace health_fixture;

constexpr const char* Hour3 = "2026-01-02T03:00:01+00:00";
// The last second of the hour: it must still be counted under 04, not rounded up to 05.
constexpr const char* Hour4 = "2026-01-02T04:59:59+00:00";

ReleaseKey KeyOf(const FixtureRelease& release) {
    return ReleaseKey{release.Channel, release.Tag, release.Core, release.Main};
}

class HealthStoreTest : public ::testing::Test {
protected:
    // Opens the database anew on each call, so the place to resume from has to come from the file
    // and not from memory. Problems collects the messages of all calls in a test.
    IngestCounts Ingest() {
        SqliteHealthStore store(_folder.Path() / "health.sqlite");
        std::ostringstream problems;
        IngestCounts counts = store.Ingest(Log(), problems);
        Problems += problems.str();
        return counts;
    }
    std::vector<ReleaseHealth> Summary() {
        SqliteHealthStore store(_folder.Path() / "health.sqlite");
        return SummarizeHealth(store);
    }
    // A missing release is recorded as a failure, and an empty summary is returned so that the
    // caller's checks can still run.
    ReleaseHealth SummaryOf(const FixtureRelease& release) {
        auto found = game::packages::pack::FindRelease(Summary(), KeyOf(release));
        EXPECT_TRUE(found.has_value()) << release.Channel << " " << release.Tag;
        return found.value_or(ReleaseHealth{});
    }
    std::filesystem::path Log() const { return _folder.Path() / "reports.log"; }
    void Append(std::string_view text) { AppendToFile(Log(), text); }

    std::string Problems;

private:
    testing_support::TemporaryFolder _folder;
};

TEST_F(HealthStoreTest, SummaryCountsOutcomesCausesHoursAndTimesPerRelease) {
    // Seven launches of the stable release follow, three good and four ending in different ways,
    // then one good launch of the candidate and one report of another kind. The entry times are
    // out of order on purpose of the percentile checks: 300, 500, 400.
    Append(OutcomeLine(Hour3, GoodLaunch(Stable(), 300)));
    Append(OutcomeLine(Hour3, GoodLaunch(Stable(), 500)));
    Append(OutcomeLine(Hour4, GoodLaunch(Stable(), 400)));
    Append(
        OutcomeLine(Hour4, FailedLaunch(Stable(), "fallback", "md5_mismatch", ReportedRung::AutomaticRetry)));
    Append(OutcomeLine(Hour4,
                       FailedLaunch(Stable(), "refused", "signature_refused", ReportedRung::FirstAttempt)));
    Append(OutcomeLine(Hour4, FailedLaunch(Stable(), "restart", "download_failed", ReportedRung::Restart)));
    Append(OutcomeLine(Hour4, FailedLaunch(Stable(), "failed", "download_failed", ReportedRung::RetryPanel)));
    Append(OutcomeLine(Hour3, GoodLaunch(Candidate(), 900)));
    Append(ErrorReportLine(Hour3));

    const IngestCounts counts = Ingest();
    // All nine lines are counted: eight outcomes are stored, and the error report is counted apart
    // without being unreadable.
    EXPECT_EQ(counts.Lines, 9u);
    EXPECT_EQ(counts.Added, 8u);
    EXPECT_EQ(counts.OtherReports, 1u);
    EXPECT_EQ(counts.Unreadable, 0u);

    const std::vector<ReleaseHealth> all = Summary();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].Key, KeyOf(Stable())) << "ordered by channel, tag, core, main";
    const ReleaseHealth& stable = all[0];
    EXPECT_EQ(stable.Launches, 7);
    EXPECT_EQ(stable.Entries, 3);
    EXPECT_EQ(stable.Fallbacks, 1);
    EXPECT_EQ(stable.Refusals, 1);
    EXPECT_EQ(stable.Restarts, 1);
    EXPECT_EQ(stable.Failures, 1);
    // The automatic retry, the restart and the retry panel count as retried. The refusal on the
    // first attempt does not.
    EXPECT_EQ(stable.Retried, 3);
    EXPECT_EQ(stable.Bytes, 3000);
    using Causes = std::vector<std::pair<std::string, std::int64_t>>;
    // The most frequent cause comes first, and causes with equal counts are in order of name.
    EXPECT_EQ(stable.Causes, (Causes{{"download_failed", 2}, {"md5_mismatch", 1}, {"signature_refused", 1}}));
    using Hours = std::vector<game::packages::pack::HourCount>;
    // Each entry holds the hour, its launches and how many of them reached the entry: two of two
    // in hour 03, one of five in hour 04.
    EXPECT_EQ(stable.Hours, (Hours{{"2026-01-02T03", 2, 2}, {"2026-01-02T04", 5, 1}}));
    const auto entry = stable.Time(MeasuredTime::StartToEntry);
    EXPECT_EQ(entry.Measured, 3) << "launches that never reached the entry measured no start-to-entry time";
    // Nearest rank over 300, 400 and 500: half of three rounds up to the second value, while 90%
    // and 99% round up to the third.
    EXPECT_EQ(entry.P50, 400);
    EXPECT_EQ(entry.P90, 500);
    EXPECT_EQ(entry.P99, 500);
    // Failed launches also measured the version check, so all seven count here, unlike for the
    // start-to-entry time.
    EXPECT_EQ(stable.Time(MeasuredTime::VersionCheck).Measured, 7);
    EXPECT_EQ(stable.Time(MeasuredTime::Download).P50, 100);

    const auto share = stable.EntryShare();
    EXPECT_NEAR(share.Share, 3.0 / 7, 1e-12);
    EXPECT_LT(share.Low, share.Share);
    EXPECT_GT(share.High, share.Share);
    EXPECT_EQ(all[1].Launches, 1);
}

TEST_F(HealthStoreTest, PercentilesAreNearestRankValuesOfTheLaunches) {
    std::vector<int> times(200);
    std::iota(times.begin(), times.end(), 1);
    // Shuffled so that the result cannot depend on the order of arrival. The fixed seed keeps a
    // failure repeatable.
    std::shuffle(times.begin(), times.end(), std::mt19937(7));
    std::string lines;
    for (int ms : times) lines += OutcomeLine(Hour3, GoodLaunch(Stable(), ms * 10));
    Append(lines);
    Ingest();
    const auto entry = SummaryOf(Stable()).Time(MeasuredTime::StartToEntry);
    EXPECT_EQ(entry.Measured, 200);
    // The times are 10 to 2000 ms in steps of 10. Of 200 values the ranks are 100, 180 and 198,
    // giving 1000, 1800 and 1980 with no interpolation.
    EXPECT_EQ(entry.P50, 1000);
    EXPECT_EQ(entry.P90, 1800);
    EXPECT_EQ(entry.P99, 1980);
}

TEST_F(HealthStoreTest, IngestResumesWhereItStoppedAndWaitsForAnUnfinishedLine) {
    Append(OutcomeLine(Hour3, GoodLaunch(Stable(), 300)) + OutcomeLine(Hour3, GoodLaunch(Stable(), 300)));
    EXPECT_EQ(Ingest().Added, 2u);

    const std::string third = OutcomeLine(Hour4, GoodLaunch(Stable(), 300));
    const std::size_t sizeBefore = std::filesystem::file_size(Log());
    // One whole line and the first 40 characters of the next. Ingest must stop after the whole
    // line, or the rest appended later would be read as a broken line of its own.
    Append(OutcomeLine(Hour4, GoodLaunch(Stable(), 300)) + third.substr(0, 40));
    const IngestCounts second = Ingest();
    EXPECT_EQ(second.StartOffset, sizeBefore);
    EXPECT_EQ(second.Lines, 1u) << "the line the sink is still writing waits";
    EXPECT_EQ(second.Added, 1u);

    Append(third.substr(40));
    const IngestCounts last = Ingest();
    EXPECT_EQ(last.Lines, 1u);
    EXPECT_EQ(last.Added, 1u);
    EXPECT_EQ(last.EndOffset, std::filesystem::file_size(Log()));
    EXPECT_EQ(Ingest().Lines, 0u) << "nothing new";
    // Two launches from the first ingest and one from each of the next two, with none lost or
    // counted twice.
    EXPECT_EQ(SummaryOf(Stable()).Launches, 4);
    EXPECT_FALSE(last.Restarted);
}

TEST_F(HealthStoreTest, ARotatedLogIsReadFromItsStart) {
    Append(OutcomeLine(Hour3, GoodLaunch(Stable(), 300)) + OutcomeLine(Hour3, GoodLaunch(Stable(), 300)));
    Ingest();
    std::filesystem::remove(Log());
    // Longer than before, so only its first line tells it apart from a grown log.
    Append(OutcomeLine(Hour4, GoodLaunch(Candidate(), 300)) +
           OutcomeLine(Hour4, GoodLaunch(Candidate(), 300)) +
           OutcomeLine(Hour4, GoodLaunch(Candidate(), 300)));
    const IngestCounts counts = Ingest();
    EXPECT_TRUE(counts.Restarted);
    EXPECT_EQ(counts.StartOffset, 0u);
    EXPECT_EQ(counts.Added, 3u);
    EXPECT_EQ(SummaryOf(Stable()).Launches, 2) << "what was stored stays";
}

TEST_F(HealthStoreTest, ALaunchSentTwiceCountsOnce) {
    const auto launch = GoodLaunch(Stable(), 300);
    Append(OutcomeLine(Hour3, launch));
    Ingest();
    // The same launch with a later time, so the two lines differ. The repeat has to be recognised
    // from the launch and not from the text of the line.
    Append(OutcomeLine(Hour4, launch));
    const IngestCounts counts = Ingest();
    EXPECT_EQ(counts.Added, 0u);
    EXPECT_EQ(counts.Repeated, 1u);
    EXPECT_EQ(SummaryOf(Stable()).Launches, 1);
}

TEST_F(HealthStoreTest, UnreadableLinesAreNamedByByteAndSkipped) {
    struct Case {
        const char* Name;
        std::string Line;
    };
    // Starts from a good launch and changes one field, so each line made this way has a single
    // reason to be refused.
    auto with = [](auto change) {
        auto launch = GoodLaunch(Stable(), 300);
        change(launch);
        return OutcomeLine(Hour3, launch);
    };
    const Case cases[] = {
        {"not JSON", "{\"time\":\n"},
        {"bad digest", with([](auto& l) { l.Core = "Z" + std::string(31, 'a'); })},
        {"short launch id", with([](auto& l) { l.Launch = "abc"; })},
        {"unknown outcome", with([](auto& l) { l.Outcome = "crashed"; })},
        {"channel with a quote", with([](auto& l) { l.Channel = "x'; DROP TABLE outcomes; --"; })},
        {"cause in capitals", with([](auto& l) { l.Cause = "MD5"; })},
        {"time below -1", with([](auto& l) { l.EntryMs = -5; })},
    };
    std::string log;
    std::vector<std::size_t> offsets;
    for (const Case& c : cases) {
        // The size before appending is the byte where the line starts: 0 for the first case and 9
        // for the second, as the first line is nine bytes long with its line end.
        offsets.push_back(log.size());
        log += c.Line;
    }
    // A good line after all the bad ones proves that reading goes on past them.
    log += OutcomeLine(Hour3, GoodLaunch(Stable(), 300));
    Append(log);
    const IngestCounts counts = Ingest();
    EXPECT_EQ(counts.Unreadable, std::size(cases));
    EXPECT_EQ(counts.Added, 1u);
    // The colon closes the number, so a search for byte 9 cannot be satisfied by a message about
    // byte 90.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_NE(Problems.find("at byte " + std::to_string(offsets[i]) + ":"), std::string::npos)
            << cases[i].Name << "\n"
            << Problems;
    EXPECT_EQ(Summary().size(), 1u);
}

TEST(WilsonInterval, MatchesKnownIntervals) {
    // The interval is not symmetric near the edge: 0.0617 below the share of 0.95 but only 0.0285
    // above it.
    const auto ninetyFive = game::packages::pack::WilsonInterval(95, 100);
    EXPECT_NEAR(ninetyFive.Low, 0.8883, 1e-4);
    EXPECT_NEAR(ninetyFive.High, 0.9785, 1e-4);
    // Ten of ten puts the upper bound at exactly 1, while the lower bound stays near 0.72 because
    // ten tries prove little.
    const auto all = game::packages::pack::WilsonInterval(10, 10);
    EXPECT_DOUBLE_EQ(all.High, 1.0);
    EXPECT_NEAR(all.Low, 0.7225, 1e-4);
    // No launches must give zeros and not a division by zero.
    const auto none = game::packages::pack::WilsonInterval(0, 0);
    EXPECT_EQ(none.Share, 0);
    EXPECT_EQ(none.High, 0);
}

}  // namespace
