// A cold launch on a sandbox folder whose disk fails: ENOSPC or EIO at each call the launch makes
// there, once or from that call on (a disk that stays broken), and a sandbox with less space than
// one package. The code is verified in memory, so the launch starts from memory or fails with one
// clear line; nothing torn is ever left under a trusted name; and once the disk works again the
// next launch starts.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/FaultyFileSystem.h"
#include "tests/launcher/CodePackages.h"
#include "tests/reliability/Reliability.h"
#include "tests/reliability/sandbox/SandboxAudit.h"

namespace {

using game::launcher::BootOutcome;
using platform::engine::LogLevel;
using namespace testing_support;

constexpr std::string_view Suite = "disk faults";
constexpr std::string_view Holds =
    "launch starts from memory or fails clearly; no torn file trusted; next launch starts";

struct Launch {
    BootOutcome Outcome;
    std::vector<std::string> Errors;
    std::vector<std::string> Exceptions;
};

// One launch of the example release on `sandbox` over `files` (null: the real file system).
Launch LaunchOn(const std::filesystem::path& sandbox, platform::engine::FileSystem* files) {
    auto options = DeviceOptions();
    options.Sandbox = sandbox;
    options.Files = files;
    LaunchWorld world(options);
    world.AddLauncher();
    const auto outcome = world.RunUntilBootEnds();
    return {outcome, world.Lines(LogLevel::Error), world.Lines(LogLevel::Exception)};
}

// The packages a launch on a working disk caches.
const std::vector<CodePackage>& Packages() {
    static const std::vector<CodePackage> packages{ExamplePackage("Game.Core"), ExamplePackage("Game.Main")};
    return packages;
}

void Add(std::vector<std::string>& problems, const std::string& when, const std::vector<std::string>& found) {
    for (const auto& line : found) problems.push_back(when + ": " + line);
}

// A launch that did not start must have failed, with one line that names what failed.
void CheckEnding(std::vector<std::string>& problems, const std::string& when, const Launch& launch,
                 int error) {
    // Disk trouble is the device's, not the service's: nothing goes to the error report.
    Add(problems, when + ", error line", launch.Errors);
    if (launch.Outcome == BootOutcome::Started) return;
    if (launch.Outcome != BootOutcome::Failed) {
        problems.push_back(when + ": the launch neither started nor failed");
        return;
    }
    const bool named =
        launch.Exceptions.size() == 1 && launch.Exceptions[0].find(std::strerror(error)) != std::string::npos;
    if (!named) {
        problems.push_back(when + ": failed without one line naming the failure");
        Add(problems, when, launch.Exceptions);
    }
}

// How a trial breaks the disk of its launch.
struct DiskTrouble {
    std::string Name;
    int Error;
    std::function<void(FaultyFileSystem&, const std::filesystem::path& sandbox)> Arm;
    // A disk that stays broken cannot even remove a temporary file; the next launch must.
    bool TemporariesMayStay;
};

// What went wrong in one launch on the troubled disk and the launch on a working disk after it.
std::vector<std::string> Problems(const DiskTrouble& trouble) {
    TemporaryFolder device;
    const auto sandbox = device.Path() / "sandbox";
    std::vector<std::string> problems;
    {
        FaultyFileSystem files;
        trouble.Arm(files, sandbox);
        CheckEnding(problems, "troubled launch", LaunchOn(sandbox, &files), trouble.Error);
        if (!files.AllFaultsFired()) problems.push_back("the fault never fired");
    }
    Add(problems, "after the troubled launch", UntrustworthyFiles(sandbox));
    if (!trouble.TemporariesMayStay)
        Add(problems, "after the troubled launch, left", TemporaryFiles(sandbox));

    const auto next = LaunchOn(sandbox, nullptr);
    if (next.Outcome != BootOutcome::Started) problems.push_back("the next launch did not start");
    Add(problems, "the next launch", next.Exceptions);
    Add(problems, "after the next launch", UntrustworthyFiles(sandbox));
    Add(problems, "after the next launch, left", TemporaryFiles(sandbox));
    for (const auto& package : Packages())
        if (!std::filesystem::exists(sandbox / package.CacheName()))
            problems.push_back("the next launch did not cache " + package.CacheName());
    return problems;
}

// Runs every trouble, reports the figures and fails the test once per trouble that went wrong.
void RunAll(const std::vector<DiskTrouble>& troubles) {
    std::size_t failures = 0;
    for (const auto& trouble : troubles) {
        const auto problems = Problems(trouble);
        if (problems.empty()) continue;
        ++failures;
        std::string text;
        for (const auto& problem : problems) text += "\n  " + problem;
        ADD_FAILURE() << trouble.Name << ":" << text;
    }
    Report(Suite, troubles.size(), failures, Holds);
}

// The calls a clean cold launch makes in its sandbox folder, in order.
std::vector<FileEvent> SandboxEvents() {
    TemporaryFolder device;
    const auto sandbox = device.Path() / "sandbox";
    FaultyFileSystem counting;
    const auto clean = LaunchOn(sandbox, &counting);
    EXPECT_EQ(clean.Outcome, BootOutcome::Started);
    std::vector<FileEvent> events;
    for (auto& event : counting.Trace())
        if (event.Path.find(sandbox.string()) != std::string::npos) events.push_back(std::move(event));
    return events;
}

enum class Lasting { Once, FromThereOn };

struct SweepCase {
    const char* Name;
    int Error;
    Lasting Mode;
};

void PrintTo(const SweepCase& sweep, std::ostream* out) { *out << sweep.Name; }

class DiskFault : public testing::TestWithParam<SweepCase> {};

TEST_P(DiskFault, AtEachCallOfAColdLaunchInTheSandbox) {
    const auto events = SandboxEvents();
    ASSERT_FALSE(events.empty());
    const auto [name, error, mode] = GetParam();
    std::vector<DiskTrouble> troubles;
    for (const std::size_t index : SweepIndices(events.size(), 6)) {
        const std::size_t k = index + 1;
        const auto& event = events[index];
        troubles.push_back({fmt::format("{0}, sandbox call {1} of {2}: {3} {4}", name, k, events.size(),
                                        ToString(event.Kind), event.Path),
                            error,
                            [k, error, mode](FaultyFileSystem& files, const std::filesystem::path& sandbox) {
                                if (mode == Lasting::Once)
                                    files.FailNthEvent(k, error, sandbox.string());
                                else
                                    files.FailFromNthEvent(k, error, sandbox.string());
                            },
                            mode == Lasting::FromThereOn});
    }
    RunAll(troubles);
}

INSTANTIATE_TEST_SUITE_P(ColdLaunch, DiskFault,
                         testing::Values(SweepCase{"NoSpaceOnce", ENOSPC, Lasting::Once},
                                         SweepCase{"InputOutputOnce", EIO, Lasting::Once},
                                         SweepCase{"NoSpaceFromThereOn", ENOSPC, Lasting::FromThereOn},
                                         SweepCase{"InputOutputFromThereOn", EIO, Lasting::FromThereOn}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(DiskFault, ASandboxSmallerThanAPackageLaunchesAndFillsOnceSpaceIsBack) {
    const std::size_t smaller = std::min(Packages()[0].Bytes.size(), Packages()[1].Bytes.size());
    std::vector<DiskTrouble> troubles;
    for (const std::size_t quota : {std::size_t{0}, smaller / 2, smaller - 1}) {
        troubles.push_back(
            {fmt::format("{0} bytes of space, a package of {1}", quota, smaller), ENOSPC,
             [quota](FaultyFileSystem& files, const std::filesystem::path&) { files.LimitSpace(quota); },
             false});
    }
    RunAll(troubles);
}

}  // namespace
