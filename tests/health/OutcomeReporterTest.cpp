// The device's outcome report queue on real files against the dev server over HTTPS: a report the
// host does not take is kept and sent with the next one, the queue keeps the newest 20, a restart
// only queues, and with the setting off nothing is written or sent.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "launcher/OutcomeReporter.h"
#include "tests/launcher/LaunchWorld.h"
#include "tools/launcher-devserver/FaultPlan.h"

namespace {

using game::launcher::OutcomeReporter;
using game::launcher::OutcomeReportSettings;
using testing_support::LaunchWorld;

// The launch id is the number as sixteen hex digits, zero-padded, so 1 ends in 01 and 25 becomes
// 0000000000000019. Distinct ids let a test tell which reports arrived and in what order.
game::view::LaunchOutcome Outcome(int number) {
    game::view::LaunchOutcome outcome;
    outcome.Launch = fmt::format("{:016x}", number);
    outcome.Outcome = game::view::OutcomeEntry;
    outcome.Channel = "2";
    return outcome;
}

// Walks the reports in the order the server lists them and keeps that order, which the
// oldest-first check relies on. A report without a launch parameter contributes nothing.
std::vector<std::string> DeliveredLaunches(LaunchWorld& world) {
    std::vector<std::string> launches;
    for (const auto& report : world.Server().OutcomeReports())
        for (const auto& [name, value] : report.Query)
            if (name == "launch") launches.push_back(value);
    return launches;
}

class OutcomeQueue : public testing::Test {
protected:
    // Each call makes a new reporter on the same sandbox, so a report queued by one is visible to
    // the next only through the queue file, as after a real relaunch. The rate of 1.0 takes chance
    // out: an enabled reporter draws every launch.
    OutcomeReporter Reporter(bool enabled = true) {
        return OutcomeReporter(_world.Engine(), _world.Sandbox(), _world.Server().BaseUrl(),
                               OutcomeReportSettings{enabled, 1.0});
    }
    // Frames until the server has had `count` outcome requests and the queue holds `queued`.
    bool RunUntil(std::size_t count, std::size_t queued) {
        // This reporter only reads the queue. The one that sent was a temporary and is already
        // gone, so the sending has to be carried on by the engine's frames.
        auto reporter = Reporter();
        return _world.Engine().RunUntil(
            [&] {
                // Request counts are cumulative and include refused requests. The queue size is
                // checked as well because a request can reach the server before its answer has
                // changed the queue.
                return _world.Server().RequestCount(game::view::OutcomePath) >= count &&
                       reporter.Queued().size() == queued;
            },
            3000);
    }
    LaunchWorld _world;
};

TEST_F(OutcomeQueue, AReportTheHostRefusesIsKeptAndSentWithTheNextLaunchs) {
    std::filesystem::create_directories(_world.Sandbox());
    _world.Server().SetFaults({tools::devserver::ParseFaultRule("refuse@/logstores/client/outcome")});
    const auto first = Outcome(1);
    Reporter().Report(&first, false);
    // One request was made, yet the report is still queued: a refusal must not remove it.
    ASSERT_TRUE(RunUntil(1, 1));
    EXPECT_TRUE(DeliveredLaunches(_world).empty());

    _world.Server().SetFaults({});
    const auto second = Outcome(2);
    Reporter().Report(&second, false);
    // Three requests in total: the refused one, then the first report again and the second one.
    ASSERT_TRUE(RunUntil(3, 0));
    EXPECT_EQ(DeliveredLaunches(_world),
              (std::vector<std::string>{fmt::format("{:016x}", 1), fmt::format("{:016x}", 2)}))
        << "oldest first";
}

TEST_F(OutcomeQueue, ARestartOnlyQueuesAndTheQueueKeepsTheNewestTwenty) {
    std::filesystem::create_directories(_world.Sandbox());
    // Five more than the queue holds, so reports 1 to 5 are pushed out and 6 becomes the oldest.
    for (int i = 1; i <= 25; ++i) {
        const auto outcome = Outcome(i);
        Reporter().Report(&outcome, true);
    }
    // Gives a wrongly started request time to show up before the count is compared with zero.
    _world.Engine().RunFrames(20);
    EXPECT_EQ(_world.Server().RequestCount(game::view::OutcomePath), 0u)
        << "a restarting launch sends nothing";
    const auto queued = Reporter().Queued();
    // An assertion that stops the test, because front and back below need a queue that is not
    // empty.
    ASSERT_EQ(queued.size(), OutcomeReporter::QueueCapacity);
    EXPECT_NE(queued.front().find("launch=" + fmt::format("{:016x}", 6)), std::string::npos)
        << queued.front();
    EXPECT_NE(queued.back().find("launch=" + fmt::format("{:016x}", 25)), std::string::npos) << queued.back();

    // With no outcome of its own this call adds nothing and only sends what is waiting, one
    // request for each of the 20 queued reports.
    Reporter().Report(nullptr, false);
    ASSERT_TRUE(RunUntil(20, 0));
    EXPECT_EQ(DeliveredLaunches(_world).size(), 20u);
}

TEST_F(OutcomeQueue, WithTheSettingOffNothingIsWrittenOrSent) {
    std::filesystem::create_directories(_world.Sandbox());
    const auto outcome = Outcome(1);
    Reporter(false).Report(&outcome, false);
    _world.Engine().RunFrames(20);
    EXPECT_FALSE(std::filesystem::exists(_world.Sandbox() / OutcomeReporter::QueueFileName));
    EXPECT_EQ(_world.Server().RequestCount(game::view::OutcomePath), 0u);
}

TEST(OutcomeReportSettings, ValuesOutsideTheirRangeAreRefused) {
    struct Case {
        const char* Section;
        const char* Problem;  // empty: accepted
    } cases[] = {
        {R"({})", ""},
        {R"({"enabled": true, "sampleRate": 0.25})", ""},
        {R"({"enabled": "yes"})", "setting 'outcomeReports.enabled' must be true or false"},
        {R"({"sampleRate": 1.5})", "setting 'outcomeReports.sampleRate' must be a number from 0 to 1"},
        {R"({"sampleRate": -0.1})", "setting 'outcomeReports.sampleRate' must be a number from 0 to 1"},
        {R"({"sampleRate": "all"})", "setting 'outcomeReports.sampleRate' must be a number from 0 to 1"},
        {R"([])", "setting 'outcomeReports' is not an object"},
    };
    for (const Case& c : cases) {
        const auto section = nlohmann::json::parse(c.Section);
        try {
            // If nothing is thrown, the next check demands an empty problem, so a bad section that
            // is accepted fails the test too.
            OutcomeReportSettings::FromSection(&section);
            EXPECT_STREQ(c.Problem, "") << c.Section;
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), c.Problem) << c.Section;
        }
    }
    EXPECT_FALSE(OutcomeReportSettings::FromSection(nullptr).Enabled) << "off unless the settings turn it on";
    // Rates 0 and 1 make the draw certain, so no random result is tested. The last case shows that
    // the switch wins over a rate of 1.
    EXPECT_FALSE(OutcomeReporter::Draw({true, 0.0}));
    EXPECT_TRUE(OutcomeReporter::Draw({true, 1.0}));
    EXPECT_FALSE(OutcomeReporter::Draw({false, 1.0}));
}

}  // namespace
