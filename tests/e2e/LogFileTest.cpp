// The launch log "log.txt" lives in the sandbox folder, where another process of the same user
// may have planted anything under its name. The player opens it as it opens its cache files:
// never through a symbolic link, never waiting on a FIFO. One it cannot use costs one warning on
// the console, and the launch goes on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/e2e/DeviceWorld.h"

namespace {

using e2e_support::DeviceWorld;
using e2e_support::PlayerRun;

// The fixed start of the warning; the test appends the failed open, the path and the reason to it.
constexpr const char* Warning = "warning the log file cannot be used, the log goes to the console only: ";

std::string Transcript(const PlayerRun& run) {
    std::string text;
    for (const std::string& line : run.Output) text += line + "\n";
    return text;
}

// One kind of obstacle at the log's path. Plant runs once the sandbox exists and before the player
// starts; `target` matters only to the symbolic link.
struct PlantedLog {
    const char* Name;
    std::function<void(const std::filesystem::path& log, const std::filesystem::path& target)> Plant;
    const char* Reason;  // how the warning ends
};

// The FIFO's reason is the system's text for ENXIO, which a non-blocking open for writing gives
// when nobody reads. A blocking open would wait there instead.
const PlantedLog PlantedLogs[] = {
    {"a FIFO nobody reads",
     [](const auto& log, const auto&) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0) << std::strerror(errno); },
     "No such device or address"},
    {"a symbolic link to another file",
     [](const auto& log, const auto& target) { std::filesystem::create_symlink(target, log); },
     "a symbolic link, which is not followed"},
    {"a folder", [](const auto& log, const auto&) { std::filesystem::create_directory(log); },
     "Is a directory"},
};

TEST(LogFile, AnythingPlantedUnderItsNameCostsOneWarningAndTheLaunchGoesOn) {
    for (const PlantedLog& planted : PlantedLogs) {
        SCOPED_TRACE(planted.Name);
        // A fresh world for each case, so no planted entry or cache carries over to the next.
        DeviceWorld world;
        std::filesystem::create_directories(world.Sandbox());
        const auto log = world.Sandbox() / "log.txt";
        // Lies beside the sandbox, not in it. The path goes through the sandbox folder, which
        // therefore has to be created first.
        const auto target = world.Sandbox() / "../victim.txt";
        testing_support::WriteFile(target, "the victim's own text\n");
        planted.Plant(log, target);

        const PlayerRun run = world.Launch("planted", e2e_support::WithoutJava);

        EXPECT_EQ(run.ExitStatus, 0) << Transcript(run);
        // Exactly one: a warning repeated for each log line would fail here as surely as a missing
        // one.
        EXPECT_EQ(std::ranges::count_if(run.Output,
                                        [](const std::string& line) { return line.starts_with(Warning); }),
                  1)
            << Transcript(run);
        EXPECT_TRUE(
            run.HasLineStartingWith(std::string(Warning) + "open '" + log.string() + "': " + planted.Reason))
            << Transcript(run);
        EXPECT_TRUE(run.HasLineStartingWith("info [Game.Main] StartGame")) << Transcript(run);
        // For the link case this shows that nothing was written through it to the file it names.
        EXPECT_THAT(e2e_support::ReadLines(target), testing::ElementsAre("the victim's own text"));
    }
}

// Both launches share one world and so one log file. Two markers and two game starts mean the
// second launch appended to the file instead of emptying it.
TEST(LogFile, AFileOfItsOwnCarriesEveryLaunchesLines) {
    DeviceWorld world;

    const PlayerRun first = world.Launch("first", e2e_support::WithoutJava);
    const PlayerRun second = world.Launch("second", e2e_support::WithoutJava);

    ASSERT_EQ(first.ExitStatus, 0) << Transcript(first);
    ASSERT_EQ(second.ExitStatus, 0) << Transcript(second);
    const auto lines = e2e_support::ReadLines(world.Sandbox() / "log.txt");
    const auto markers = std::ranges::count_if(
        lines, [](const std::string& line) { return line.find(" ---- launch of ") != std::string::npos; });
    EXPECT_EQ(markers, 2);
    EXPECT_EQ(std::ranges::count_if(lines,
                                    [](const std::string& line) {
                                        // Searched for anywhere in the line, whereas the console
                                        // checks above expect "info" at its very start.
                                        return line.find("info [Game.Main] StartGame") != std::string::npos;
                                    }),
              2);
}

}  // namespace
