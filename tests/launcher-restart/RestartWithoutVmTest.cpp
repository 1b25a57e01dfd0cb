// The restart where there is no Java bridge (the editor), and the real kill in a child process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

#include "launcher/ProcessRestart.h"
#include "platform/java/JavaVm.h"
#include "tests/engine/TestEngine.h"

// POSIX leaves the declaration of this variable to the program; handing it to posix_spawn gives
// the child this process's environment.
extern char** environ;

namespace {

TEST(ProcessRestartWithoutVm, LogsOneExceptionAndReturns) {
    // The expected log line depends on this precondition, so the test stops here if a VM already
    // runs in the process.
    ASSERT_FALSE(platform::java::HasVm());
    platform::engine::Log log;
    game::launcher::RestartProcess("com.example.game", log);
    const auto entries = log.Captured();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Level, platform::engine::LogLevel::Exception);
    EXPECT_EQ(entries[0].Text,
              "platform::java::JavaBridgeError: no Java bridge: no Java VM runs in this process");
}

// A file that cannot be opened gives an empty list rather than an error, which the journal
// comparison below then reports as a mismatch.
std::vector<std::string> Lines(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// The child starts the JVM, restarts and is killed by the stand-in of android.os.Process; the
// journal file outlives it.
TEST(ProcessRestartKill, EndsTheProcessRightAfterTheStartRequest) {
    testing_support::TemporaryFolder folder;
    const std::string journal = (folder.Path() / "journal.txt").string();
    const std::string child = RESTART_CHILD;
    // posix_spawn takes non-const pointers and finds the end of the arguments by the null entry.
    // Both strings are named locals because argv only points into them.
    char* argv[] = {const_cast<char*>(child.c_str()), const_cast<char*>(journal.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, child.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    // Waiting for the child's end before the journal is read means that no further line can be
    // added to it.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    ASSERT_TRUE(WIFEXITED(status));
    // The child ends by a normal exit carrying this status; after a death by signal WIFEXITED
    // would be false and there would be no exit status to read.
    EXPECT_EQ(WEXITSTATUS(status), 137);
    // The match is exact and in order, so a call journalled after killProcess would fail it. The
    // pid from posix_spawn shows that the child asked to kill itself.
    EXPECT_THAT(Lines(journal),
                testing::ElementsAre(
                    "Activity.getPackageManager()",
                    "PackageManager.getLaunchIntentForPackage(com.example.game)", "Activity.finishAffinity()",
                    "Activity.startActivity(Intent { cmp=com.example.game/sample.sdk.SampleSdkActivity })",
                    "Process.myPid()", "Process.killProcess(" + std::to_string(pid) + ")"));
}

}  // namespace
