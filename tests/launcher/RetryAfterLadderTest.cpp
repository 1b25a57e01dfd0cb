// The version check's automatic retries when the version service sheds load (503 or 429 with
// Retry-After) and when a deploy has no build for the app's version, timed in frame time against
// the dev server.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/launcher/LaunchWorld.h"

namespace {

using platform::engine::LogLevel;
using testing_support::LaunchWorld;
using testing_support::LaunchWorldOptions;
using testing_support::VersionFault;
using tools::devserver::FaultKind;
using namespace std::chrono_literals;

// The frame time from each failed attempt (its warning) to the next request, for the first
// `failures` failures.
std::vector<std::chrono::milliseconds> Waits(LaunchWorld& world, int failures) {
    auto& engine = world.Engine();
    std::vector<std::chrono::milliseconds> waits;
    for (int count = 0; count < failures; ++count) {
        if (!engine.RunUntil([&] { return world.Lines(LogLevel::Warning).size() > std::size_t(count); },
                             40000))
            break;
        const auto failedAt = engine.Time();
        if (!engine.RunUntil([&] { return world.Web().RunningCount() > 0; }, 40000)) break;
        waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(engine.Time() - failedAt));
    }
    return waits;
}

struct Shedding {
    const char* Name;
    int Status;
    const char* RetryAfter;  // "" for no header
    std::chrono::milliseconds Least;
    std::chrono::milliseconds Most;
};

class SheddingService : public testing::TestWithParam<Shedding> {};

TEST_P(SheddingService, AutomaticRetriesWaitWhatItAsksCappedAndSpread) {
    LaunchWorldOptions options;
    options.Faults = {VersionFault(FaultKind::Status, 3, GetParam().Status)};
    if (*GetParam().RetryAfter != 0) options.ServerHeaders = {{"Retry-After", GetParam().RetryAfter}};
    LaunchWorld world(options);
    world.AddLauncher();
    const auto waits = Waits(world, 3);
    ASSERT_EQ(waits.size(), 3u);
    for (const auto wait : waits) {
        EXPECT_GE(wait, GetParam().Least);
        EXPECT_LE(wait, GetParam().Most);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, SheddingService,
                         testing::Values(Shedding{"RetryAfterOn503", 503, "30", 30s, 36s + 20ms},
                                         Shedding{"RetryAfterOn429", 429, "5", 5s, 6s + 20ms},
                                         Shedding{"CappedAtFiveMinutes", 503, "3600", 300s, 360s + 20ms},
                                         Shedding{"WithoutTheHeaderTheFixedSecond", 503, "", 1000ms, 1000ms},
                                         Shedding{"OtherStatusesKeepTheFixedSecond", 500, "30", 1000ms,
                                                  1000ms}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The deploy's answer for an app version none of its channel's releases serves is a 200 that the
// launch treats like a failed attempt: it climbs the ladder, publishes nothing, loads nothing.
TEST(NoBuildForTheAppVersion, IsAFailedAttemptOnTheLadder) {
    LaunchWorldOptions options;
    options.PrepareRelease = [](const std::filesystem::path& release) {
        testing_support::WriteFile(release / "version.json",
                                   R"({"retcode":1,"error":"no build for this app version"})");
    };
    LaunchWorld world(options);
    world.AddLauncher();
    const auto waits = Waits(world, 2);
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_EQ(waits[0], 1000ms);
    const auto warnings = world.Lines(LogLevel::Warning);
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings[0], "[getVersion][0] Exception: no build for this app version");
    EXPECT_EQ(world.Server().RequestCount("/assemblies/"), 0u);
}

}  // namespace
