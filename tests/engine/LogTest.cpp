/*
 * Checks the log at three levels: the static formatters with fixed input, a bare Log read back
 * through Captured(), and the file an Engine leaves in its sandbox. The file test starts the
 * engine twice on one folder and reads the file after both engines are gone. Its identifier,
 * version and platform come from the engine options and return in the launch marker.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "tests/engine/TestEngine.h"

using namespace platform::engine;

TEST(Log, ConsoleLinesStartWithTheLevelAndNeverSpanTwoLines) {
    EXPECT_EQ(ConsoleSink::FormatLine({LogLevel::Warning, "[getVersion][0] Exception: refused"}),
              "warning [getVersion][0] Exception: refused");
    // The input holds a real line break and a single backslash. The break comes out as backslash
    // plus n, and the backslash is doubled, so a message that already contains those two
    // characters stays distinct from an escaped break.
    EXPECT_EQ(ConsoleSink::FormatLine({LogLevel::Error, "error\nbody with \\ slash"}),
              "error error\\nbody with \\\\ slash");
}

TEST(Log, ALevelSetToCarryTracesAppendsTheCallersStack) {
    Log log;
    log.SetStackTrace(LogLevel::Error, StackTraceMode::Full);
    log.Info("plain");
    log.Error("traced");
    const auto entries = log.Captured();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Text, "plain");
    // Only the start of the trace is compared, because the frames below it depend on the build.
    EXPECT_TRUE(entries[1].Text.starts_with("traced\n  at ")) << entries[1].Text;
}

TEST(Log, EntriesFromManyThreadsArriveWhole) {
    Log log;
    std::vector<std::thread> threads;
    // `t` is captured by value, since the loop changes it while earlier threads still run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i) log.Info("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (auto& thread : threads) thread.join();
    const auto entries = log.Captured();
    // 4 threads with 200 entries each make 800, so a lost entry shows here and a mangled one in
    // the loop below.
    ASSERT_EQ(entries.size(), 800u);
    for (const auto& entry : entries) EXPECT_TRUE(entry.Text.starts_with("thread ")) << entry.Text;
}

namespace {

std::vector<std::string> FileLines(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// Two launches on one sandbox, each writing an entry with a line break in it.
std::vector<std::string> TwoLaunchesLogFile(const testing_support::TemporaryFolder& folder) {
    auto options = testing_support::VirtualEngineOptions(folder.Path());
    options.FileLog = true;
    options.App.Identifier = "com.example.logs";
    options.App.Version = "2.1";
    options.App.Platform = RuntimePlatform::Android;
    for (const char* text : {"first\nlaunch", "second launch"}) {
        // The engine ends with each pass, so the second launch begins on a file the first has
        // finished with.
        Engine engine(options);
        engine.GetLog().Warning(text);
    }
    return FileLines(folder.Path() / "sandbox" / Engine::LogFileName);
}

}  // namespace

TEST(Log, TheFileCarriesTheTimeOfEachLineAndAMarkerAtEachLaunch) {
    testing_support::TemporaryFolder folder;
    const std::string time =
        R"(20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\.[0-9][0-9][0-9]Z)";
    const std::string marker =
        time + " ---- launch of com\\.example\\.logs 2\\.1 on android, process " + std::to_string(::getpid());

    // MatchesRegex must match the whole line. Four backslashes in the source are two in the
    // pattern and match one in the file. Both markers carry the same process id, as both launches
    // run in this test process.
    EXPECT_THAT(TwoLaunchesLogFile(folder),
                testing::ElementsAre(
                    testing::MatchesRegex(marker), testing::MatchesRegex(time + " warning first\\\\nlaunch"),
                    testing::MatchesRegex(marker), testing::MatchesRegex(time + " warning second launch")));
}

TEST(Log, FileTimesAreUtcToTheMillisecond) {
    using namespace std::chrono;
    // The small values test the padding: 9 s and 42 ms must become "09.042".
    const auto moment =
        sys_days{year{2026} / 12 / 23} + hours{21} + minutes{5} + seconds{9} + milliseconds{42};

    EXPECT_EQ(FileSink::FormatTime(moment), "2026-12-23T21:05:09.042Z");
}
