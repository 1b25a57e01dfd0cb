// A cold launch over a file system that fails one of its calls in the sandbox, for every call the
// launch makes there: the code is verified in memory, so a cache or symbol file that cannot be
// written costs a warning, never the launch, and nothing torn is left to be trusted later.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "packages/Md5Digest.h"
#include "tests/engine/FaultyFileSystem.h"
#include "tests/launcher/CodePackages.h"

namespace {

using game::launcher::BootOutcome;
using platform::engine::LogLevel;
using testing_support::FaultyFileSystem;
using testing_support::FileEvent;
using namespace testing_support;

struct ColdLaunch {
    BootOutcome Outcome;
    std::vector<FileEvent> Trace;
    std::vector<std::string> Errors;
    std::vector<std::string> Exceptions;
};

// One launch of the example release on `device`'s sandbox over `files`.
ColdLaunch Launch(const std::filesystem::path& device, FaultyFileSystem* files) {
    auto options = DeviceOptions();
    options.Sandbox = device / "sandbox";
    options.Files = files;
    LaunchWorld world(options);
    world.AddLauncher();
    ColdLaunch launch{
        world.RunUntilBootEnds(), {}, world.Lines(LogLevel::Error), world.Lines(LogLevel::Exception)};
    if (files) launch.Trace = files->Trace();
    return launch;
}

bool InSandbox(const FileEvent& event, const std::filesystem::path& device) {
    return event.Path.find(device.string()) != std::string::npos;
}

// What a later launch may find: no temporary file, and every cache file holding what its name says.
void ExpectTrustworthyCache(const std::filesystem::path& sandbox) {
    if (!std::filesystem::exists(sandbox)) return;  // the fault kept it from being made
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sandbox)) {
        if (!entry.is_regular_file()) continue;
        const auto name = entry.path().filename().string();
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << "a temporary file was left: " << entry.path();
        if (name.starts_with("Game.")) {
            const auto digest = name.substr(name.find('_') + 1, 32);
            EXPECT_EQ(game::packages::Md5Hex(ReadBytes(entry.path())), digest) << entry.path();
        }
    }
}

class DiskFault : public testing::TestWithParam<int> {};

TEST_P(DiskFault, AnyFailedCallInTheSandboxCostsAWarningAndTheNextLaunchSucceeds) {
    std::vector<std::size_t> sandboxEvents;
    {
        TemporaryFolder device;
        FaultyFileSystem counting;
        const auto clean = Launch(device.Path(), &counting);
        ASSERT_EQ(clean.Outcome, BootOutcome::Started);
        for (std::size_t i = 0; i < clean.Trace.size(); ++i)
            if (InSandbox(clean.Trace[i], device.Path())) sandboxEvents.push_back(i + 1);
    }
    ASSERT_FALSE(sandboxEvents.empty());

    for (const std::size_t k : sandboxEvents) {
        TemporaryFolder device;
        ColdLaunch faulted;
        {
            FaultyFileSystem files;
            files.FailNthEvent(k, GetParam());
            faulted = Launch(device.Path(), &files);
            ASSERT_TRUE(files.AllFaultsFired()) << "event " << k;
        }
        const auto& failed = faulted.Trace.at(k - 1);
        SCOPED_TRACE(fmt::format("event {0}: {1} {2} fails with {3}", k, ToString(failed.Kind), failed.Path,
                                 std::strerror(GetParam())));
        ASSERT_EQ(faulted.Outcome, BootOutcome::Started) << testing::PrintToString(faulted.Exceptions);
        EXPECT_THAT(faulted.Errors, testing::IsEmpty()) << "disk trouble is the device's, not the service's";
        ExpectTrustworthyCache(device.Path() / "sandbox");

        const auto next = Launch(device.Path(), nullptr);
        ASSERT_EQ(next.Outcome, BootOutcome::Started) << testing::PrintToString(next.Exceptions);
        ExpectTrustworthyCache(device.Path() / "sandbox");
    }
}

INSTANTIATE_TEST_SUITE_P(PackageFetch, DiskFault, testing::Values(ENOSPC, EIO),
                         [](const auto& info) { return info.param == ENOSPC ? "NoSpace" : "InputOutput"; });

}  // namespace
