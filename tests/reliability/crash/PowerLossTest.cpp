// A power loss at any file event of a cold launch: what a kill cannot show, since after a kill the
// kernel still holds every byte written and every rename made. The file calls of one cold launch
// are recorded; for each cut point the folder a power loss there could leave behind is built
// (PowerLossModel.h says what the model assumes). That folder itself must hold nothing torn under a
// trusted name: every cache file holds what its name says, before any launch could look at it and
// mend it. Then a real player launches on it; it starts the game, and afterwards the sandbox still
// holds no cache file a launch would trust that does not hold what its name says.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/reliability/Reliability.h"
#include "tests/reliability/crash/FileEventRecord.h"
#include "tests/reliability/crash/LaunchWorld.h"
#include "tests/reliability/crash/PowerLossModel.h"

namespace reliability {
namespace {

// The event a cut is placed before, or "the launch's end" for the cut after the last event.
std::string CutDescription(const std::vector<FileRecord>& calls, std::size_t cut) {
    std::size_t events = 0;
    for (const FileRecord& call : calls)
        if (IsEvent(call.Operation) && events++ == cut)
            return "before event " + std::to_string(cut) + ": " + call.Describe();
    return "at the launch's end";
}

std::size_t EventCount(const std::vector<FileRecord>& calls) {
    return static_cast<std::size_t>(std::count_if(
        calls.begin(), calls.end(), [](const FileRecord& call) { return IsEvent(call.Operation); }));
}

// What went wrong in one trial; empty when everything held.
std::string Trial(LaunchWorld& world, const std::vector<FileRecord>& calls, std::size_t cut) {
    const auto sandbox = world.Folder() / ("cut" + std::to_string(cut));
    std::filesystem::create_directories(sandbox);
    PowerLossModel model;
    model.Replay(calls, cut);
    model.Materialise(sandbox, static_cast<std::uint32_t>(cut));
    const std::string where = "power lost " + CutDescription(calls, cut);
    std::string faults;
    for (const auto& fault : UntrustworthyFiles(sandbox))
        faults += "\n  left torn under a trusted name: " + fault;
    const auto run = world.Launch(sandbox, "cut" + std::to_string(cut));
    if (!GameStarted(run))
        return where + ": the launch did not start the game (exit " + std::to_string(run.ExitStatus) + ")\n" +
               Transcript(run) + faults;
    for (const auto& fault : UntrustworthyFiles(sandbox)) faults += "\n  trusted a torn file: " + fault;
    return faults.empty() ? faults : where + ":" + faults;
}

TEST(PowerLoss, APowerLossAtAnyFileEventLeavesNothingTornUnderATrustedNameAndTheNextLaunchStarts) {
    LaunchWorld world;
    const auto record = world.Folder() / "cold.record";
    const auto recorded = world.Folder() / "recorded";
    std::filesystem::create_directories(recorded);
    const auto recording = world.Launch(recorded, "recording", ShimRequest{record, {}, false});
    ASSERT_TRUE(GameStarted(recording)) << Transcript(recording);
    const auto calls = ReadFileRecords(record);
    ASSERT_GT(EventCount(calls), 0u) << "the shim saw no file event of a cold launch";

    std::vector<std::string> failures;
    const auto cuts = testing_support::SweepIndices(EventCount(calls) + 1, 8);
    for (const std::size_t cut : cuts) {
        const std::string failure = Trial(world, calls, cut);
        if (!failure.empty()) failures.push_back(failure);
    }
    testing_support::Report("power loss", cuts.size(), failures.size(),
                            "nothing torn under a trusted name; launch starts; no torn file trusted");
    for (const auto& failure : failures) ADD_FAILURE() << failure;
}

}  // namespace
}  // namespace reliability
