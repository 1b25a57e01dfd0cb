/*
 * Boots the launcher in a test world until the game's entry has logged its start, then checks that
 * the catalogue stayed idle: no delegate holder, no module list and no smoke output.
 */
#include <gtest/gtest.h>

#include "catalogue/AOTGenericReferences.h"
#include "catalogue/DelegateHolder.h"
#include "tests/launcher/CodePackages.h"

namespace {

using game::catalogue::AOTGenericReferences;
using game::catalogue::RefTypes;
using game::launcher::BootOutcome;
using namespace testing_support;

TEST(InstantiationCatalogue, ALaunchThroughToTheGamesEntryRunsNoCatalogueOperation) {
    LaunchWorld world(DeviceOptions());
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started);
    ASSERT_FALSE(Containing(world.Lines(), "[Game.Main] StartGame").empty());

    // Both flags are static, so an earlier use in the same process would spoil them.
    EXPECT_FALSE(RefTypes::DelegateHolder::IsCreated());
    EXPECT_FALSE(AOTGenericReferences::IsListBuilt());
    for (const std::string_view smokeLine : {"async task", RefTypes::Greeting})
        EXPECT_TRUE(Containing(world.Lines(), smokeLine).empty()) << smokeLine;
}

}  // namespace
