// The same outcome reports in both stores give the same summary, row by row: the embedded SQLite
// file and Debian's clickhouse-server fed with the DDL file's own commands. When the server
// cannot be installed here the program says why and exits SkipExit, which CTest reports as
// skipped.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "tests/engine/TestEngine.h"
#include "tests/health/ClickHouseServer.h"
#include "tests/health/HealthFixture.h"
#include "tools/launcher-pack/ClickHouseHealthStore.h"
#include "tools/launcher-pack/HealthSummary.h"
#include "tools/launcher-pack/SqliteHealthStore.h"

namespace {

// RUN_ALL_TESTS returns 0 or 1, so this value cannot be mistaken for a passed or a failed run.
constexpr int SkipExit = 77;

using game::packages::pack::ClickHouseHealthStore;
using game::packages::pack::MeasuredTimes;
using game::packages::pack::ReleaseHealth;
using game::packages::pack::SqliteHealthStore;
using game::packages::pack::SummarizeHealth;

// Uses EXPECT throughout, so one differing field does not hide the others. The row label, such as
// "production m100 aaaaaaaa", tells which release a failure belongs to.
void ExpectSameRelease(const ReleaseHealth& sqlite, const ReleaseHealth& clickhouse) {
    const std::string row = sqlite.Key.Channel + " " + sqlite.Key.Tag + " " + sqlite.Key.Core.substr(0, 8);
    EXPECT_EQ(sqlite.Key, clickhouse.Key) << row;
    EXPECT_EQ(sqlite.Launches, clickhouse.Launches) << row;
    EXPECT_EQ(sqlite.Entries, clickhouse.Entries) << row;
    EXPECT_EQ(sqlite.Fallbacks, clickhouse.Fallbacks) << row;
    EXPECT_EQ(sqlite.Refusals, clickhouse.Refusals) << row;
    EXPECT_EQ(sqlite.Restarts, clickhouse.Restarts) << row;
    EXPECT_EQ(sqlite.Failures, clickhouse.Failures) << row;
    EXPECT_EQ(sqlite.Retried, clickhouse.Retried) << row;
    EXPECT_EQ(sqlite.Bytes, clickhouse.Bytes) << row;
    EXPECT_EQ(sqlite.Causes, clickhouse.Causes) << row;
    EXPECT_EQ(sqlite.Hours, clickhouse.Hours) << row;
    // Every measured time is compared, with its name added to the label because the row alone
    // would not tell them apart.
    for (const auto& time : MeasuredTimes)
        EXPECT_EQ(sqlite.Time(time.Time), clickhouse.Time(time.Time)) << row << " " << time.Name;
}

// Both stores get the same file, with its malformed and repeated reports still in it, so each has
// to leave those out by its own means.
TEST(ClickHouseStore, SummarisesTheSameReportsAsTheSqliteStoreRowByRow) {
    testing_support::TemporaryFolder folder;
    const auto log = folder.Path() / "reports.log";
    health_fixture::AppendToFile(log, health_fixture::ComparisonLog());

    SqliteHealthStore sqlite(folder.Path() / "health.sqlite");
    std::ostringstream problems;
    const auto counts = sqlite.Ingest(log, problems);
    // Checked before the server is started: if the fixture no longer held these two special cases,
    // equal summaries would prove less.
    ASSERT_EQ(counts.Unreadable, 1u) << "the fixture's malformed report";
    ASSERT_EQ(counts.Repeated, 1u) << "the fixture's launch sent twice";

    health_fixture::ClickHouseServer server(folder.Path() / "clickhouse");
    server.InsertLog(log);
    ClickHouseHealthStore clickhouse(server.HttpUrl());

    const std::vector<ReleaseHealth> fromSqlite = SummarizeHealth(sqlite);
    const std::vector<ReleaseHealth> fromClickHouse = SummarizeHealth(clickhouse);
    // Candidate and Testers share tag and core, so three rows also show that the channel separates
    // releases. The size checks guard the indexing below, which pairs rows by position and so
    // needs both summaries in the same order.
    ASSERT_EQ(fromSqlite.size(), 3u);
    ASSERT_EQ(fromSqlite.size(), fromClickHouse.size());
    for (std::size_t i = 0; i < fromSqlite.size(); ++i) ExpectSameRelease(fromSqlite[i], fromClickHouse[i]);
    // With the present fixture that is 91 + 50 + 9 = 150 launches.
    EXPECT_EQ(fromSqlite[0].Launches + fromSqlite[1].Launches + fromSqlite[2].Launches,
              static_cast<std::int64_t>(counts.Added));
}

// The store is built outside the try block, so the error is expected from the first query and not
// from the constructor. An exception of another type escapes the catch and fails the test.
TEST(ClickHouseStore, AnUnreachableServerIsAClearError) {
    ClickHouseHealthStore nowhere("http://127.0.0.1:1/");
    try {
        SummarizeHealth(nowhere);
        FAIL() << "no server answered";
    } catch (const game::packages::pack::HealthStoreError& failure) {
        EXPECT_NE(std::string(failure.what()).find("ClickHouse did not answer"), std::string::npos)
            << failure.what();
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Runs before any test, so without a server the unreachable-server test is skipped as well.
    if (const std::string why = health_fixture::ClickHouseServer::Available(); !why.empty()) {
        std::cout << "skipped: " << why << "\n";
        return SkipExit;
    }
    return RUN_ALL_TESTS();
}
