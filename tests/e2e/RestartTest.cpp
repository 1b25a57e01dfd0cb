// A launch whose version checks are all refused ends its process through the restart, and the
// start that follows, as Android makes it, runs the game.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/DeviceWorld.h"

namespace {

using e2e_support::DeviceWorld;
using e2e_support::WithJava;
using testing::ElementsAre;
using tools::devserver::FaultKind;
using tools::devserver::FaultRule;
using tools::devserver::VersionPath;

// The activity class the restart asked Android to start, from its journal entry
// "Activity.startActivity(Intent { cmp=<package>/<class> })"; empty when the entry is missing
// or names another package.
std::string RequestedActivity(const std::vector<std::string>& journal, const std::string& package) {
    const std::string prefix = "Activity.startActivity(Intent { cmp=" + package + "/";
    for (const auto& entry : journal) {
        if (!entry.starts_with(prefix) || !entry.ends_with(" })")) continue;
        return entry.substr(prefix.size(), entry.size() - prefix.size() - 3);
    }
    return {};
}

TEST(EndToEndRestart, RefusedVersionChecksRestartTheProcessAndTheNextStartRunsTheGame) {
    DeviceWorld device({FaultRule{FaultKind::Refuse, 0, -1, std::string(VersionPath)}});
    const std::string package = device.AppIdentifier();

    const auto refused = device.Launch("refused", WithJava);

    ASSERT_EQ(refused.ExitStatus, 137) << "the stand-in of android.os.Process kills the process";
    // The first attempt and eleven retries, then the restart.
    EXPECT_EQ(device.Server().RequestCount(VersionPath), 12u);
    EXPECT_TRUE(refused.HasLine("info [player] pressing retry"));
    EXPECT_FALSE(refused.HasLineStartingWith("info [Game.Main]"));
    const auto journal = e2e_support::ReadLines(device.Journal());
    EXPECT_THAT(
        journal,
        ElementsAre("Activity.getPackageManager()",
                    "PackageManager.getLaunchIntentForPackage(" + package + ")", "Activity.finishAffinity()",
                    "Activity.startActivity(Intent { cmp=" + package + "/sample.sdk.SampleSdkActivity })",
                    "Process.myPid()", "Process.killProcess(" + std::to_string(refused.Pid) + ")"));

    // Android starts the activity the restart asked for in a new process, on the same device.
    const std::string activity = RequestedActivity(journal, package);
    ASSERT_FALSE(activity.empty());
    device.Server().SetFaults({});
    const auto restarted = device.Launch("restarted", WithJava, {"--launch-activity", activity});

    EXPECT_EQ(restarted.ExitStatus, 0);
    EXPECT_EQ(device.Server().RequestCount(VersionPath), 13u);
    EXPECT_TRUE(restarted.HasLineStartingWith("info [getVersion] response: "));
    EXPECT_TRUE(restarted.HasLineStartingWith("info [Game.Main] StartGame: "));
    EXPECT_FALSE(restarted.HasLine("info [player] pressing retry"));
    EXPECT_NE(restarted.Pid, refused.Pid);
}

}  // namespace
