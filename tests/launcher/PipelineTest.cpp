// The code package pipeline as the boot runs it on a device: its order, where it stops, and its
// work buffers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "packages/PackageWriter.h"
#include "tests/launcher/CodePackages.h"
#include "tests/launcher/LauncherAccess.h"

namespace {

using game::launcher::BootOutcome;
using game::launcher::GameLauncherAccess;
using platform::engine::LogLevel;
using testing::IsEmpty;
using namespace testing_support;
using Bytes = std::vector<std::uint8_t>;

// A release whose Game.Core or Game.Main package is `replacement`, published under its own digest.
LaunchWorldOptions Replacing(const CodePackage& replacement) {
    // The closure takes its own copy of the package because it is stored in the returned options
    // and runs later, when the reference parameter may no longer be valid.
    auto options = DeviceOptions();
    options.PrepareRelease = [replacement](const std::filesystem::path& release) {
        PublishExampleRelease(release);
        Publish(release, replacement);
        // A module name other than Game.Core is taken to be Game.Main. The partner package stays
        // the example one, so the answer names exactly one replaced digest.
        const bool core = replacement.Module == "Game.Core";
        std::ofstream(release / "version.json") << AnswerFor(core ? replacement : ExamplePackage("Game.Core"),
                                                             core ? ExamplePackage("Game.Main") : replacement)
                                                       .dump();
    };
    return options;
}

TEST(CodePipeline, SupplementsMetadataThenLoadsGameCoreThenGameMainThenCallsTheEntry) {
    LaunchWorld world(DeviceOptions());
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started);
    const auto lines = world.Lines();
    // Only the entry's index is checked against lines.size(). The strict chain lastImage < core <
    // main < entry then bounds the other three as well.
    const auto lastImage = IndexOf(lines, "info [LoadMetadata][8|Engine.Json] size: ");
    const auto core = IndexOf(
        lines, "info [LoadAssemblyAsync] url: " + world.Server().BaseUrl() + "/assemblies/asm_Game.Core_");
    const auto main = IndexOf(
        lines, "info [LoadAssemblyAsync] url: " + world.Server().BaseUrl() + "/assemblies/asm_Game.Main_");
    const auto entry = IndexOf(lines, "info [Game.Main] StartGame: ");
    ASSERT_LT(entry, lines.size());
    EXPECT_LT(lastImage, core);
    EXPECT_LT(core, main);
    EXPECT_LT(main, entry);
    EXPECT_EQ(world.StatusLine(), "") << "the status line is cleared for the game";
    EXPECT_EQ(world.Engine().FindObject("Launcher"), nullptr);
}

TEST(CodePipeline, AGameCoreThatFailsToLoadStopsBeforeGameMain) {
    // Declared before the world so that it is destroyed after it; the sandbox lives inside this
    // folder.
    TemporaryFolder device;
    const auto main = ExamplePackage("Game.Main");
    const Bytes notAModule{'n', 'o', 't', ' ', 'E', 'L', 'F'};
    // The bad bytes are laid out and packed like a regular package and published under their own
    // digest, so the expected failure is the loader's InvalidModuleError and not a failed
    // download.
    auto options =
        Replacing(MakePackage("Game.Core", game::packages::PackContainer(
                                               game::packages::LayoutCodePackage(notAModule, notAModule))));
    options.Sandbox = device.Path() / "sandbox";
    // A copy of Game.Main already on the device gives the boot two ways to reach it, cache and
    // server. The checks below rule out both: no log line names it and its request count is zero.
    WriteBytes(options.Sandbox / main.CacheName(), main.Bytes);
    LaunchWorld world(options);
    auto& launcher = world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Failed);

    EXPECT_THAT(Containing(world.Lines(), "Game.Main_"), IsEmpty())
        << "Game.Main is neither read nor fetched";
    EXPECT_EQ(world.Server().RequestCount(main.RequestPath()), 0u);
    EXPECT_EQ(world.Loader().FindLoaded("Game.Main"), nullptr);
    const auto failures = world.Lines(LogLevel::Exception);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("InvalidModuleError"), std::string::npos) << failures[0];
    EXPECT_FALSE(GameLauncherAccess::HoldsWorkBuffers(launcher));
    EXPECT_NE(world.Engine().FindObject("Launcher"), nullptr)
        << "a failed launch keeps the launcher's object";
}

TEST(CodePipeline, AFailingEntryReleasesTheBuffersAndFailsTheBoot) {
    // Game.Core's own images, shipped as Game.Main: the loader hands back Game.Core, which has no
    // Game.Main.GameMain.
    LaunchWorld world(Replacing(MakePackage("Game.Main", ExamplePackage("Game.Core").Bytes)));
    // The reference is still used after the boot has ended. That holds on this path because a
    // failed launch keeps the launcher's object, whereas a started one removes it.
    auto& launcher = world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Failed);

    const auto failures = world.Lines(LogLevel::Exception);
    ASSERT_EQ(failures.size(), 1u);
    // The message has to name the missing entry type, which tells this failure apart from a
    // package that did not load.
    EXPECT_NE(failures[0].find("Game.Main.GameMain"), std::string::npos) << failures[0];
    EXPECT_FALSE(GameLauncherAccess::HoldsWorkBuffers(launcher));
    EXPECT_EQ(world.StatusLine(), "") << "cleared before the entry was looked up";
    EXPECT_NE(world.Engine().FindObject("Launcher"), nullptr);
}

}  // namespace
