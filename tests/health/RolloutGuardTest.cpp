// The rollout that stops itself: the guard's judgement over a table of candidates, and the guard
// on a real deploy folder and SQLite store, as a library call and as `launcher-pack rollout C
// --guard`: it halts (the why in the channel file) only when the candidate does worse on the
// channel's own requests, and only past the minimum of launches.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sstream>

#include "tests/deploy/DeployFolder.h"
#include "tests/e2e/PlayerProcess.h"
#include "tests/health/HealthFixture.h"
#include "tools/deploy/ChannelChanges.h"
#include "tools/launcher-pack/ChannelGuard.h"
#include "tools/launcher-pack/SqliteHealthStore.h"

namespace {

using game::packages::pack::GuardThresholds;
using game::packages::pack::JudgeCandidate;
using game::packages::pack::MeasuredTime;
using game::packages::pack::ReleaseHealth;
using game::packages::pack::TimePercentiles;

// Fills only what these cases need: the counts and the start-to-entry time, with the median at
// half of p90 and p99 equal to it. The entries double as the number of measured times, since a
// launch that never got there has none.
ReleaseHealth Health(std::int64_t launches, std::int64_t entries, std::int64_t p90) {
    ReleaseHealth health;
    health.Launches = launches;
    health.Entries = entries;
    health.Times[static_cast<std::size_t>(MeasuredTime::StartToEntry)] =
        TimePercentiles{entries, p90 / 2, p90, p90};
    return health;
}

TEST(RolloutGuard, HaltsOnlyAWorseCandidatePastTheMinimum) {
    // The stable build enters in 48500 of 50000 launches, 97%, with a p90 of 1000 ms. Against it
    // 4800 of 5000 is 96% and passes, while 4700 is 94% and halts. The pair with 999 and 1000
    // launches brackets the default minimum: clearly bad figures do not halt below it.
    struct Case {
        const char* Name;
        ReleaseHealth Candidate;
        bool Halts;
        const char* Why;  // a part of the why, when it halts
    } cases[] = {
        {"equal", Health(5000, 4850, 1000), false, ""},
        {"a point worse: within the margin", Health(5000, 4800, 1000), false, ""},
        {"three points worse", Health(5000, 4700, 1000), true, "entry share 94.00% of 5000 launches"},
        {"slower by 19%", Health(5000, 4850, 1190), false, ""},
        {"slower by 30%", Health(5000, 4850, 1300), true,
         "p90 start to entry 1300 ms against the stable's 1000"},
        {"bad but too few launches", Health(999, 500, 5000), false, ""},
        {"every launch failed", Health(1000, 0, 0), true, "entry share 0.00%"},
    };
    const ReleaseHealth stable = Health(50000, 48500, 1000);
    for (const Case& c : cases) {
        const auto judgement = JudgeCandidate(stable, c.Candidate, GuardThresholds{});
        EXPECT_EQ(judgement.Halt, c.Halts) << c.Name << ": " << judgement.Why;
        // An empty expected text is found in any string, so this check has effect only for the
        // cases that halt.
        EXPECT_NE(judgement.Why.find(c.Why), std::string::npos) << c.Name << ": " << judgement.Why;
        // Findings are expected even when the rollout goes on, so a run can be explained either
        // way.
        EXPECT_FALSE(judgement.Findings.empty()) << c.Name;
    }
}

// Production runs release 1 and rolls out release 2; requests of build type 7 go to "testers".
class GuardOnADeploy : public testing::Test {
protected:
    // Both channels get the same stable release and the same candidate, so only the request key in
    // a report can tell their launches apart. Each promotion comes before its rollout, which needs
    // a stable release to be compared with.
    GuardOnADeploy() {
        _deploy.AddRelease("1");
        _deploy.AddRelease("2");
        tools::deploy::Promote(_deploy.Path(), "production", "1");
        tools::deploy::StartRollout(_deploy.Path(), "production", "2", 500);
        tools::deploy::Promote(_deploy.Path(), "testers", "1");
        tools::deploy::StartRollout(_deploy.Path(), "testers", "2", 5000);
        tools::deploy::Routes routes;
        // Only key 7 is routed. Reports under key 0, which has no entry here, count for
        // production.
        routes.ByKey = {{"7", "testers"}};
        tools::deploy::WriteRoutes(_deploy.Path(), routes);
    }

    // The first field is the key the device requested, not the channel's name. The digests come
    // from the same helper as the deploy folder's releases, so the reports can be matched to what
    // was deployed.
    health_fixture::FixtureRelease Release(const std::string& id, const std::string& requestKey) const {
        return {requestKey, "metas" + id, deploy_test::DigestOf(id, "Game.Core"),
                deploy_test::DigestOf(id, "Game.Main")};
    }

    // `launches` of release `id` from requests `key`, `failures` of them failing, the rest reaching
    // the entry after about `entryMs`.
    void Report(const std::string& id, const std::string& key, int launches, int failures,
                std::int64_t entryMs) {
        std::string lines;
        for (int i = 0; i < launches; ++i) {
            const auto release = Release(id, key);
            // The first launches fail and the rest succeed. As 37 and 100 share no factor, i * 37
            // % 100 takes each value from 0 to 99 once in every hundred launches, so an entryMs of
            // 1000 gives times from 1000 to 1099.
            const auto launch = i < failures
                                    ? health_fixture::FailedLaunch(release, "failed", "download_failed",
                                                                   game::view::ReportedRung::RetryPanel)
                                    : health_fixture::GoodLaunch(release, entryMs + (i * 37) % 100);
            lines += health_fixture::OutcomeLine("2026-01-02T03:00:00+00:00", launch);
        }
        // Appending lets several calls build up one log for different releases and keys.
        health_fixture::AppendToFile(_folder.Path() / "reports.log", lines);
    }

    // Takes in the log first, then judges from the store, and a halt is written to the deploy
    // folder. A second call is harmless to the figures because ingest resumes after the lines it
    // has already read.
    game::packages::pack::GuardRun Guard(const std::string& channel) {
        game::packages::pack::SqliteHealthStore store(Database());
        std::ostringstream problems;
        store.Ingest(_folder.Path() / "reports.log", problems);
        return game::packages::pack::GuardChannel(_deploy.Path(), channel, store, GuardThresholds{});
    }

    std::filesystem::path Database() const { return _folder.Path() / "health.sqlite"; }
    // Reads the channel file again instead of trusting the run's result, so it shows what a later
    // reader would find. The channel must exist, as the result is dereferenced unchecked.
    bool Halted(const std::string& channel) const {
        return tools::deploy::ReadChannel(_deploy.Path(), channel)->Halted.has_value();
    }

    deploy_test::DeployFolder _deploy;
    testing_support::TemporaryFolder _folder;
};

TEST_F(GuardOnADeploy, AnEqualCandidateRunsOn) {
    // 150 of 5000 and 60 of 2000 are both 3% failures, so the entry shares are equal at 97%.
    Report("1", "0", 5000, 150, 1000);
    Report("2", "0", 2000, 60, 1000);
    const auto run = Guard("production");
    EXPECT_FALSE(run.Halted) << run.Why;
    EXPECT_FALSE(Halted("production"));
    EXPECT_FALSE(run.Findings.empty());
}

TEST_F(GuardOnADeploy, AFailingCandidateIsHaltedWithWhyInTheChannelFile) {
    Report("1", "0", 5000, 150, 1000);
    // 200 of 2000 fail, which gives the 90.00% expected in the why, against 97% for the stable
    // build.
    Report("2", "0", 2000, 200, 1000);
    const auto run = Guard("production");
    ASSERT_TRUE(run.Halted);
    const auto channel = tools::deploy::ReadChannel(_deploy.Path(), "production");
    ASSERT_TRUE(channel->Halted);
    EXPECT_EQ(channel->Halted->Why, run.Why);
    EXPECT_FALSE(channel->Halted->Keep) << "devices on the candidate go back to the stable build";
    EXPECT_NE(run.Why.find("guard: candidate 2 against stable 1 on requests 0: entry share 90.00%"),
              std::string::npos)
        << run.Why;

    const auto again = Guard("production");
    EXPECT_FALSE(again.Halted) << "a halted rollout is left as it is";
}

TEST_F(GuardOnADeploy, ASlowerCandidateIsHalted) {
    Report("1", "0", 5000, 150, 1000);
    // The failure share is again 3%, so only the slower times, 1400 to 1499 ms against 1000 to
    // 1099, can cause the halt.
    Report("2", "0", 2000, 60, 1400);
    const auto run = Guard("production");
    EXPECT_TRUE(run.Halted);
    EXPECT_NE(run.Why.find("p90 start to entry"), std::string::npos) << run.Why;
}

TEST_F(GuardOnADeploy, ReportsOfAnotherChannelsRequestsDoNotCount) {
    Report("1", "0", 5000, 150, 1000);
    Report("2", "0", 2000, 60, 1000);
    Report("1", "7", 5000, 150, 1000);
    // Half of the candidate's launches fail, but under key 7. Were the keys mixed, production
    // would see 1060 failures in 4000 launches and halt as well.
    Report("2", "7", 2000, 1000, 1000);
    EXPECT_FALSE(Guard("production").Halted);
    EXPECT_FALSE(Halted("production"));
    EXPECT_TRUE(Guard("testers").Halted);
}

TEST_F(GuardOnADeploy, TheCommandHaltsAndPrintsWhy) {
    Report("1", "0", 5000, 150, 1000);
    Report("2", "0", 2000, 200, 1000);
    // The store is a temporary, so it is closed before the command opens the same database.
    game::packages::pack::SqliteHealthStore(Database()).Ingest(_folder.Path() / "reports.log", std::cerr);
    // The 2000 candidate launches are well past the minimum of 500 given here. A halt is a
    // successful run of the command, hence exit status 0 below.
    const auto run =
        e2e_support::RunProgram(LAUNCHER_PACK,
                                {"rollout", "production", "--guard", "--deploy", _deploy.Path().string(),
                                 "--db", Database().string(), "--min-launches", "500"},
                                _folder.Path() / "guard.out");
    std::string output;
    for (const auto& line : run.Output) output += line + "\n";
    EXPECT_EQ(run.ExitStatus, 0) << output;
    EXPECT_NE(output.find("halted: guard: candidate 2 against stable 1 on requests 0: entry share"),
              std::string::npos)
        << output;
    EXPECT_TRUE(Halted("production"));

    // The guard has nothing to judge from without --db, so the command ends with status 2.
    const auto withoutStore = e2e_support::RunProgram(
        LAUNCHER_PACK, {"rollout", "production", "--guard", "--deploy", _deploy.Path().string()},
        _folder.Path() / "guard-usage.out");
    EXPECT_EQ(withoutStore.ExitStatus, 2);
}

}  // namespace
