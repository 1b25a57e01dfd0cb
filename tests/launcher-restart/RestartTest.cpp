// The restart of the app's process against a real JVM with the Android stand-ins, whose kill is
// only recorded here (see RestartKillTest.cpp for the real one).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "launcher/ProcessRestart.h"
#include "platform/java/JavaHandle.h"
#include "platform/java/JavaVm.h"
#include "platform/java/Player.h"
#include "tests/java/HandleEvents.h"
#include "tests/java/TestVm.h"

namespace {

using platform::engine::LogLevel;
using testing::ElementsAre;
using testing::ElementsAreArray;

// The VM runs inside this process, so the id Java reports is the one read here. This must stay
// above AllCalls, which copies it during static initialisation.
const std::string KillEntry = "Process.killProcess(" + std::to_string(getpid()) + ")";
// The complete journal of a successful restart, in order. The failing-step tests use positions in
// this list as their parameter, so adding or removing a call also means changing the range given
// to them.
const std::vector<std::string> AllCalls = {
    "Activity.getPackageManager()",
    "PackageManager.getLaunchIntentForPackage(com.example.game)",
    "Activity.finishAffinity()",
    "Activity.startActivity(Intent { cmp=com.example.game/sample.sdk.SampleSdkActivity })",
    "Process.myPid()",
    KillEntry,
};

class ProcessRestart : public testing::Test {
protected:
    void SetUp() override {
        // The injected failure and the journal live in the VM that all tests of the executable
        // share, so each test starts by resetting both.
        tests::java::FailOn("");
        tests::java::ClearJournal();
    }
    void TearDown() override { tests::java::FailOn(""); }

    // Handle events are recorded only around the restart itself, which keeps handles a test takes
    // for its own setup out of the result. The call returns here because the kill is merely
    // recorded.
    std::vector<platform::engine::LogEntry> Restart(std::string_view package = tests::java::AppPackage) {
        _handles.Start();
        game::launcher::RestartProcess(package, _log);
        _handles.Stop();
        return _log.Captured();
    }

    std::vector<std::string> LastTwoEvents() {
        const auto events = _handles.Events();
        // With fewer than two events the list is returned as it is, since stepping back two from
        // the end would leave the vector.
        return events.size() < 2 ? events : std::vector<std::string>(events.end() - 2, events.end());
    }

    tests::java::HandleEvents _handles;
    platform::engine::Log _log;
};

TEST_F(ProcessRestart, MakesExactlyTheRestartCallsInOrder) {
    EXPECT_TRUE(Restart().empty());
    EXPECT_THAT(tests::java::JournalEntries(), ElementsAreArray(AllCalls));
    // Handles are released in the reverse order of their creation, with the player class first in
    // and last out.
    EXPECT_THAT(_handles.Events(),
                ElementsAre("+class platform/player/Player", "+android/app/Activity",
                            "+android/content/pm/PackageManager", "+android/content/Intent",
                            "+class android/os/Process", "-class android/os/Process",
                            "-android/content/Intent", "-android/content/pm/PackageManager",
                            "-android/app/Activity", "-class platform/player/Player"));
}

class ProcessRestartFailingStep : public ProcessRestart, public testing::WithParamInterface<std::size_t> {};

TEST_P(ProcessRestartFailingStep, StopsLogsOneExceptionAndReleasesActivityThenPlayer) {
    const std::size_t failing = GetParam();
    // Cuts the entry at its parenthesis to get the name to fail on: position 2 gives
    // "Activity.finishAffinity".
    const std::string call = AllCalls[failing].substr(0, AllCalls[failing].find('('));
    tests::java::FailOn(call);

    const auto entries = Restart();

    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Level, LogLevel::Exception);
    EXPECT_EQ(entries[0].Text,
              "platform::java::JavaException: java.lang.IllegalStateException: injected failure in " + call);
    // A failing call is journalled before it throws, hence the extra one: a failure at position 2
    // leaves three entries, and nothing after them.
    EXPECT_THAT(
        tests::java::JournalEntries(),
        ElementsAreArray(AllCalls.begin(), AllCalls.begin() + static_cast<std::ptrdiff_t>(failing) + 1));
    // Which other handles exist depends on the step that failed, but these two are taken before
    // the first call and so are released last in every case.
    EXPECT_THAT(LastTwoEvents(), ElementsAre("-android/app/Activity", "-class platform/player/Player"));
    EXPECT_TRUE(_handles.Balanced());
}

// The end of the range is excluded, so 0 to 5 covers the six entries of AllCalls.
INSTANTIATE_TEST_SUITE_P(EachJavaCall, ProcessRestartFailingStep, testing::Range<std::size_t>(0, 6),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             // GoogleTest does not allow dots or parentheses in test names, so
                             // only the method name is kept, such as getPackageManager.
                             const std::string& entry = AllCalls[info.param];
                             const std::string call = entry.substr(0, entry.find('('));
                             return call.substr(call.find('.') + 1);
                         });

TEST_F(ProcessRestart, WithoutCurrentActivityLogsAndReleasesThePlayerClass) {
    // Works through plain JNI, and before recording starts, so that this setup leaves no trace in
    // the handle events checked below.
    JNIEnv& env = platform::java::CurrentEnv();
    const auto player = platform::java::JavaClass::Find(platform::java::PlayerClassName);
    const auto playerClass = static_cast<jclass>(player.Get());
    const jfieldID field = env.GetStaticFieldID(playerClass, "currentActivity", "Landroid/app/Activity;");
    // This local reference keeps hold of the activity while the field is null, so the same object
    // can be put back.
    jobject activity = env.GetStaticObjectField(playerClass, field);
    env.SetStaticObjectField(playerClass, field, nullptr);

    const auto entries = Restart();
    // Put back before any check, because a failed ASSERT leaves the function and later tests would
    // find no activity.
    env.SetStaticObjectField(playerClass, field, activity);
    env.DeleteLocalRef(activity);

    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Level, LogLevel::Exception);
    EXPECT_THAT(entries[0].Text, testing::HasSubstr("getPackageManager through a null Java handle"));
    EXPECT_TRUE(tests::java::JournalEntries().empty());
    // The null activity produces no handle event of its own; only the player class is taken and
    // released.
    EXPECT_THAT(_handles.Events(),
                ElementsAre("+class platform/player/Player", "-class platform/player/Player"));
}

// An unknown package yields a null intent, which is not noticed when it is fetched but only when
// it is used. The journal therefore ends with startActivity(null), and the process is not killed.
TEST_F(ProcessRestart, PackageWithoutLaunchIntentFailsAtTheStartRequest) {
    const auto entries = Restart("com.example.other");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Text,
              "platform::java::JavaException: java.lang.NullPointerException: startActivity needs an intent");
    EXPECT_EQ(tests::java::JournalEntries().back(), "Activity.startActivity(null)");
    EXPECT_TRUE(_handles.Balanced());
}

}  // namespace
