/*
 * Runs one successful launch in the editor from adding the launcher to the game's entry, then
 * checks what it leaves behind: objects, published settings, the game's log line, the disk and the
 * server's request count.
 */
#include <gtest/gtest.h>

#include "launcher/PlatformSettings.h"
#include "tests/launcher/LaunchWorld.h"
#include "view/LauncherView.h"

using game::launcher::BootOutcome;
using game::launcher::PlatformSettings;
using game::view::LauncherView;
using platform::engine::LogLevel;
using testing_support::LaunchWorld;
using testing_support::LaunchWorldOptions;

TEST(Boot, AnEditorLaunchChecksTheVersionThenStartsGameMainByName) {
    LaunchWorld world;
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started);
    EXPECT_EQ(world.Engine().FindObject("Launcher"), nullptr) << "the launcher destroys its own object";
    ASSERT_NE(LauncherView::Instance(), nullptr) << "the launch screen stays until the game removes it";
    EXPECT_EQ(PlatformSettings::GameVersion, "2.1.0");
    EXPECT_EQ(PlatformSettings::BuildType, 2);
    const auto info = world.Lines(LogLevel::Info);
    // std::find compares whole lines, so this one entry proves that the build type and the
    // server's version reached the game's code.
    EXPECT_NE(std::find(info.begin(), info.end(),
                        "[Game.Main] StartGame: build type 2, server version 2.1.0, resources 12"),
              info.end());
    EXPECT_FALSE(std::filesystem::exists(world.Sandbox())) << "the editor uses no sandbox folder";
    // In the editor the modules are not downloaded; a cold launch on a device requests both
    // packages under this path.
    EXPECT_EQ(world.Server().RequestCount("/assemblies/"), 0u);
}
