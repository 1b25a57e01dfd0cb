#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/engine/Log.h"

using namespace platform::engine;

TEST(Log, ConsoleLinesStartWithTheLevelAndNeverSpanTwoLines) {
    EXPECT_EQ(ConsoleSink::FormatLine({LogLevel::Warning, "[getVersion][0] Exception: refused"}),
              "warning [getVersion][0] Exception: refused");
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
    EXPECT_TRUE(entries[1].Text.starts_with("traced\n  at ")) << entries[1].Text;
}

TEST(Log, EntriesFromManyThreadsArriveWhole) {
    Log log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i) log.Info("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (auto& thread : threads) thread.join();
    const auto entries = log.Captured();
    ASSERT_EQ(entries.size(), 800u);
    for (const auto& entry : entries) EXPECT_TRUE(entry.Text.starts_with("thread ")) << entry.Text;
}
