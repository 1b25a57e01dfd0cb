// A player killed at any file event of a cold launch, as a phone kills an app it needs the memory
// of: at the k-th write, fsync, rename, unlink, mkdir or creating open in the sandbox, or in the
// middle of the k-th write (half of its bytes landed). The next launch on the same sandbox starts
// the game, trusts no file that does not hold what its name says, and leaves no temporary file.
//
// The events of a cold launch are counted once by a recording launch; the kill runs count them
// again in the killed player, which names the event it was killed at.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/reliability/Reliability.h"
#include "tests/reliability/crash/FileEventRecord.h"
#include "tests/reliability/crash/LaunchWorld.h"

namespace reliability {
namespace {

struct KillPoint {
    std::size_t Event = 0;
    bool HalfWrite = false;
    std::string Recorded;  // the event as the recording launch made it
};

std::vector<KillPoint> KillPointsOf(const std::vector<FileRecord>& calls) {
    std::vector<KillPoint> points;
    std::size_t event = 0;
    for (const FileRecord& call : calls) {
        if (!IsEvent(call.Operation)) continue;
        points.push_back({event, false, call.Describe()});
        if (call.Operation == FileOperation::Write && call.Bytes.size() > 1)
            points.push_back({event, true, call.Describe()});
        ++event;
    }
    return points;
}

// The event the killed player named, or what the recording launch made there.
std::string KilledAt(const e2e_support::PlayerRun& run, const KillPoint& point) {
    for (const auto& line : run.Output)
        if (line.starts_with("file event ")) return line.substr(std::string_view("file event ").size());
    return std::to_string(point.Event) + " (recorded: " + point.Recorded + ")";
}

// What went wrong in one trial; empty when everything held.
std::string Trial(LaunchWorld& world, const KillPoint& point, std::size_t trial) {
    const auto sandbox = world.Folder() / ("sandbox" + std::to_string(trial));
    const auto name = "trial" + std::to_string(trial);
    const auto killed =
        world.Launch(sandbox, name + "_killed", ShimRequest{{}, point.Event, point.HalfWrite});
    const std::string where =
        "killed at event " + KilledAt(killed, point) + (point.HalfWrite ? " mid-write" : "");
    if (killed.ExitStatus != 128 + SIGKILL)
        return where + ": the player was not killed there but ended with " +
               std::to_string(killed.ExitStatus) + "\n" + Transcript(killed);
    const auto next = world.Launch(sandbox, name + "_next");
    if (!GameStarted(next))
        return where + ": the next launch did not start the game (exit " + std::to_string(next.ExitStatus) +
               ")\n" + Transcript(next);
    std::string faults;
    for (const auto& fault : UntrustworthyFiles(sandbox)) faults += "\n  trusted a torn file: " + fault;
    for (const auto& file : TemporaryFiles(sandbox)) faults += "\n  a temporary file survived: " + file;
    return faults.empty() ? faults : where + ":" + faults;
}

TEST(CrashConsistency, APlayerKilledAtAnyFileEventOfAColdLaunchLeavesASandboxTheNextLaunchTrusts) {
    LaunchWorld world;
    const auto record = world.Folder() / "cold.record";
    const auto recording =
        world.Launch(world.Folder() / "recorded", "recording", ShimRequest{record, {}, false});
    ASSERT_TRUE(GameStarted(recording)) << Transcript(recording);
    const auto points = KillPointsOf(ReadFileRecords(record));
    ASSERT_FALSE(points.empty()) << "the shim saw no file event of a cold launch";

    std::vector<std::string> failures;
    const auto sweep = testing_support::SweepIndices(points.size(), 8);
    for (std::size_t trial = 0; trial < sweep.size(); ++trial) {
        const std::string failure = Trial(world, points[sweep[trial]], trial);
        if (!failure.empty()) failures.push_back(failure);
    }
    testing_support::Report("crash consistency", sweep.size(), failures.size(),
                            "next launch starts; no torn file trusted; no temp file survives");
    for (const auto& failure : failures) ADD_FAILURE() << failure;
}

}  // namespace
}  // namespace reliability
