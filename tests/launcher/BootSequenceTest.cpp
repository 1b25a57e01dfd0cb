// The boot from the start hook to the game's entry: the build mark, the start hook's set-up on a
// device and in the editor, the first frame, and the failures of the entry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "launcher/PlatformSettings.h"
#include "tests/launcher/LaunchWorld.h"
#include "tests/launcher/LauncherAccess.h"
#include "view/LauncherView.h"

namespace {

using game::launcher::BootOutcome;
using game::launcher::GameLauncher;
using game::launcher::GameLauncherAccess;
using game::launcher::PlatformSettings;
using game::view::LauncherView;
using platform::engine::LogLevel;
using platform::engine::StackTraceMode;
using testing::HasSubstr;
using testing_support::DescribePlatformSettings;
using testing_support::LaunchWorld;
using testing_support::LaunchWorldOptions;
using testing_support::TemporaryFolder;
using testing_support::UnsetPlatformSettings;
using testing_support::WriteFile;

// The hook captures the bytes by value because it runs after this function has returned.
LaunchWorldOptions WithBuildMark(std::string bytes) {
    LaunchWorldOptions options;
    options.PrepareResources = [bytes](const std::filesystem::path& resources) {
        WriteFile(resources / GameLauncher::BuildMarkFileName, bytes);
    };
    return options;
}

// Bytes is a std::string and not a C string, so that a mark can hold a zero byte. BuildType is the
// number expected both in the request and in the published settings.
struct BuildMarkCase {
    const char* Name;
    std::string Bytes;
    int BuildType;
};

class BuildMark : public testing::TestWithParam<BuildMarkCase> {};

// Follows one byte through the whole boot: from the resource file into the version request's body,
// and into the published settings once the boot has ended.
TEST_P(BuildMark, ItsFirstByteIsTheBuildTypeThatIsSentAndPublished) {
    LaunchWorld world(WithBuildMark(GetParam().Bytes));
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started);
    const auto requests = world.Server().VersionRequests();
    ASSERT_EQ(requests.size(), 1u);
    // The gameVersion sent here is the app's own, 1.0.0. The version published after the check is
    // the server's answer, which the entry failure test below expects to be 2.1.0.
    EXPECT_EQ(requests[0].Body,
              "buildType=" + std::to_string(GetParam().BuildType) + "&gameVersion=1.0.0&isPre=0");
    EXPECT_EQ(PlatformSettings::BuildType, GetParam().BuildType);
}

// The byte is taken as an unsigned number and not parsed as text: the character 1 is 0x31 and
// gives 49, and 0xff gives 255, not -1. The zero mark is built with a length because the literal
// "\0" would convert to an empty string, which is the failing case of an empty mark.
INSTANTIATE_TEST_SUITE_P(Bytes, BuildMark,
                         testing::Values(BuildMarkCase{"AsciiDigitOneIs49", "\x31", 49},
                                         BuildMarkCase{"ByteOneIs1", "\x01", 1},
                                         BuildMarkCase{"ZeroIs0", std::string(1, '\0'), 0},
                                         BuildMarkCase{"FurtherBytesAreIgnored", "\xff\x01\x31", 255}),
                         [](const auto& info) { return info.param.Name; });

TEST(LaunchSettings, IsPreIsZeroForEveryBuildType) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int buildType = 0; buildType <= 255; ++buildType)
        EXPECT_EQ(GameLauncher::IsPre(static_cast<std::uint8_t>(buildType)), "0") << buildType;
}

// Damage changes the resources folder before the launch, and Failure is a part of the single
// exception line that the launch must then log.
struct StartFailureCase {
    const char* Name;
    std::function<void(const std::filesystem::path& resources)> Damage;
    const char* Failure;
};

class StartHookFailure : public testing::TestWithParam<StartFailureCase> {};

// Each case breaks one resource that the start hook needs, and expects the boot to fail with no
// trace but one exception line.
TEST_P(StartHookFailure, EndsTheStartHookBeforeAnyScreenOrRequest) {
    LaunchWorldOptions options;
    options.PrepareResources = GetParam().Damage;
    LaunchWorld world(options);
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Failed);
    // The further frames give a late request, a late screen or a second log line the time to show
    // up before the checks.
    world.Engine().RunFrames(100);

    EXPECT_EQ(LauncherView::Instance(), nullptr);
    EXPECT_EQ(world.Engine().FindObject("LauncherPanel"), nullptr);
    // Together these two counts rule out a request that is still under way and one that has
    // already reached the server.
    EXPECT_EQ(world.Web().RunningCount(), 0u);
    EXPECT_EQ(world.VersionRequestCount(), 0u);
    // ElementsAre with a single matcher also requires that there is exactly one exception line.
    EXPECT_THAT(world.Lines(LogLevel::Exception), testing::ElementsAre(HasSubstr(GetParam().Failure)));
    EXPECT_EQ(DescribePlatformSettings(), UnsetPlatformSettings);
}

// Two cases damage the build mark and one the launch screen's panel. In the last the mark itself
// is intact, and still no request goes out and no setting is published.
INSTANTIATE_TEST_SUITE_P(
    Resources, StartHookFailure,
    testing::Values(StartFailureCase{"MissingBuildMark",
                                     [](const std::filesystem::path& resources) {
                                         std::filesystem::remove(resources / GameLauncher::BuildMarkFileName);
                                     },
                                     "resource not found: build_mark"},
                    StartFailureCase{"EmptyBuildMark",
                                     [](const std::filesystem::path& resources) {
                                         WriteFile(resources / GameLauncher::BuildMarkFileName, "");
                                     },
                                     "the build mark is empty"},
                    StartFailureCase{"MissingLaunchScreenPanel",
                                     [](const std::filesystem::path& resources) {
                                         std::filesystem::remove(resources / "LauncherPanel.panel.json");
                                     },
                                     "resource not found: LauncherPanel"}),
    [](const auto& info) { return info.param.Name; });

// The start hook prepares the sandbox folder and the log only on a device; in the editor it
// leaves both alone.
class StartHook : public testing::TestWithParam<bool> {};

TEST_P(StartHook, PreparesTheSandboxFolderAndInfoStackTracesOnlyOnADevice) {
    const bool editor = GetParam();
    // Declared before the world and so destroyed after it, which keeps the folder object alive for
    // the whole launch.
    TemporaryFolder device;
    // Three levels below a folder that exists, so creating only the last level would not be enough
    // on a device.
    const auto sandbox = device.Path() / "data" / "com.example.game" / "files";
    LaunchWorldOptions options;
    options.Editor = editor;
    options.Sandbox = sandbox;
    LaunchWorld world(options);
    auto& log = world.Engine().GetLog();
    // Every level starts from Full, so the checks do not rest on the log's defaults: a change to
    // Info shows up, and so would one to the other three levels.
    for (auto level : {LogLevel::Info, LogLevel::Warning, LogLevel::Error, LogLevel::Exception})
        log.SetStackTrace(level, StackTraceMode::Full);

    auto& launcher = world.AddLauncher();
    // A single frame is enough, since the start hook does this set-up before it waits for the
    // version answer.
    world.Engine().RunFrame();

    if (editor) {
        EXPECT_EQ(GameLauncherAccess::SandboxPath(launcher), std::nullopt);
        EXPECT_FALSE(std::filesystem::exists(sandbox));
        EXPECT_EQ(log.GetStackTrace(LogLevel::Info), StackTraceMode::Full);
    } else {
        EXPECT_EQ(GameLauncherAccess::SandboxPath(launcher), sandbox.string());
        EXPECT_TRUE(std::filesystem::is_directory(sandbox)) << "made with its missing parents";
        EXPECT_EQ(log.GetStackTrace(LogLevel::Info), StackTraceMode::None);
    }
    for (auto level : {LogLevel::Warning, LogLevel::Error, LogLevel::Exception})
        EXPECT_EQ(log.GetStackTrace(level), StackTraceMode::Full);
    EXPECT_TRUE(world.Lines(LogLevel::Exception).empty());
}

// testing::Bool() yields false and then true, and the parameter means the editor, so false is the
// device run.
INSTANTIATE_TEST_SUITE_P(Where, StartHook, testing::Bool(),
                         [](const auto& info) { return info.param ? "Editor" : "Device"; });

// Stops after one frame to see the state between sending the version request and handling its
// answer, which the tests that run until the boot ends pass over.
TEST(StartHook, ReturnsWithTheVersionRequestOnItsWayAndItsMessageShown) {
    LaunchWorld world;
    world.AddLauncher();
    world.Engine().RunFrame();  // exactly the frame of the start hook
    EXPECT_EQ(world.StatusLine(), "正在加载游戏资源版本");
    EXPECT_EQ(world.Web().RunningCount(), 1u);
    EXPECT_FALSE(world.IsRetryPanelShown());
    EXPECT_EQ(GameLauncher::Outcome(), BootOutcome::Running);
    EXPECT_EQ(DescribePlatformSettings(), UnsetPlatformSettings) << "nothing is published before the answer";
}

// FailureParts are looked for separately in the one exception line, so a case need not spell out
// the text between them.
struct EntryFailureCase {
    const char* Name;
    const char* ModulesFolder;  // under the test modules' folder
    std::vector<std::string> EditorModules;
    std::vector<std::string> FailureParts;
};

class EntryFailure : public testing::TestWithParam<EntryFailureCase> {};

// These launches fail later than the start hook failures above: the version check has succeeded,
// so the screen exists and the settings are published when the game's entry goes wrong.
TEST_P(EntryFailure, LeavesTheLauncherAndTheScreenAndLogsAnUnobservedFailure) {
    LaunchWorldOptions options;
    options.ModulesFolder = std::filesystem::path(LAUNCH_TEST_MODULES_DIR) / GetParam().ModulesFolder;
    options.EditorModules = GetParam().EditorModules;
    LaunchWorld world(options);
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Failed);
    // Runs on after the failure, so that a delayed removal of the launcher or a second log line
    // would be seen by the checks below.
    world.Engine().RunFrames(100);

    EXPECT_NE(world.Engine().FindObject("Launcher"), nullptr) << "the launcher's object stays";
    ASSERT_NE(LauncherView::Instance(), nullptr);
    EXPECT_EQ(world.StatusLine(), "") << "the screen keeps its last status";
    const auto exceptions = world.Lines(LogLevel::Exception);
    // Has to be an ASSERT, because the loop below reads exceptions[0].
    ASSERT_EQ(exceptions.size(), 1u);
    for (const auto& part : GetParam().FailureParts) EXPECT_THAT(exceptions[0], HasSubstr(part));
    EXPECT_EQ(PlatformSettings::GameVersion, "2.1.0") << "the version check had published its answer";
    EXPECT_TRUE(world.Lines(LogLevel::Error).empty());
}

// The first three cases provide Game.Main and fail one step further each time: its type is not
// found, the type lacks the method, the method runs and throws. The last case lists no editor
// modules, so the search already ends at the module.
INSTANTIATE_TEST_SUITE_P(
    Modules, EntryFailure,
    testing::Values(
        EntryFailureCase{"NoEntryType",
                         "no-type",
                         {"Game.Main"},
                         {"TypeNotFoundError: type 'Game.Main.GameMain' not found in module 'Game.Main'"}},
        EntryFailureCase{
            "NoStartGameMethod",
            "no-method",
            {"Game.Main"},
            {"MethodNotFoundError: public static method 'StartGame' not found", "Game.Main.GameMain"}},
        EntryFailureCase{"EntryThrows",
                         "throwing",
                         {"Game.Main"},
                         {"std::runtime_error: the game could not start: no save slot"}},
        EntryFailureCase{
            "NoGameMainInTheEditor", "empty", {}, {"ModuleNotFoundError: code module 'Game.Main'"}}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
