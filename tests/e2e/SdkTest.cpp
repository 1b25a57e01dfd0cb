// The example game's use of the publisher SDK in the editor: with the app's Java side it
// initialises the sample SDK, logs in once the SDK is ready and logs the answers; without a
// Java VM it says the SDK is unavailable and the launch still succeeds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/DeviceWorld.h"

namespace {

using e2e_support::DeviceWorld;
using e2e_support::WithJava;
using e2e_support::WithoutJava;
using testing::ElementsAre;

std::ptrdiff_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
}

TEST(EndToEndSdk, TheGameInitialisesTheSampleSdkThenLogsInAndLogsTheAnswers) {
    DeviceWorld device;

    const auto run = device.Launch("sdk", WithJava, {"--linger-until", "[Game.Main] sdk login"});

    ASSERT_EQ(run.ExitStatus, 0);
    const std::string initialised = "info [Game.Main] sdk initialised";
    const std::string login =
        "info [Game.Main] sdk login: code 0, uid 10001, user player10001, channel desktop";
    ASSERT_TRUE(run.HasLine(initialised));
    ASSERT_TRUE(run.HasLine(login));
    EXPECT_LT(IndexOf(run.Output, initialised), IndexOf(run.Output, login));
    EXPECT_FALSE(run.HasLineStartingWith("info [Game.Main] sdk unavailable"));
    EXPECT_THAT(e2e_support::ReadLines(device.Journal()),
                ElementsAre("SampleSdk.init(" + device.AppVersion() + ")", "SampleSdk.login()"));
}

TEST(EndToEndSdk, WithoutAJavaVmTheSdkIsUnavailableAndTheGameStillStarts) {
    DeviceWorld device;

    const auto run = device.Launch("no-java", WithoutJava);

    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_TRUE(run.HasLineStartingWith("info [Game.Main] StartGame: "));
    EXPECT_TRUE(
        run.HasLine("info [Game.Main] sdk unavailable: no Java bridge: no Java VM runs in this process"));
    EXPECT_FALSE(run.HasLine("info [Game.Main] sdk initialised"));
}

}  // namespace
