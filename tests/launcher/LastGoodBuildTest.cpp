// When a device launch counts its build as started: the settings' frames after the entry
// returned, or earlier through GameLauncher::ConfirmStarted; until then the record holds the build
// as starting, so a crash would count against it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "launcher/LastGoodBuild.h"
#include "tests/launcher/CodePackages.h"

namespace {

using game::launcher::BootOutcome;
using game::launcher::GameLauncher;
using game::launcher::LastGoodBuild;
using namespace testing_support;

// Builds device options whose settings turn the fallback on. The hook edits the launch's own copy
// of the resources, so the app's settings.json stays as it is.
LaunchWorldOptions WithFallback(std::uint64_t startedAfterFrames) {
    auto options = DeviceOptions();
    options.PrepareResources = [startedAfterFrames](const std::filesystem::path& resources) {
        // The temporary stream closes at the end of this statement, before the write below
        // truncates the same file.
        auto settings = nlohmann::json::parse(std::ifstream(resources / "settings.json"));
        settings["lastGoodFallback"] = {{"enabled", true}, {"startedAfterFrames", startedAfterFrames}};
        std::ofstream(resources / "settings.json") << settings.dump();
    };
    return options;
}

// The device's record as the launcher keeps it in memory and on disk.
nlohmann::json Record(LaunchWorld& world) {
    // The default "{}" parses to an empty object, so a missing record reads as null under any key,
    // just as a cleared mark does.
    return nlohmann::json::parse(
        world.Engine().GetPreferences().GetString(LastGoodBuild::PreferenceKey, "{}"));
}

// The answered build as the record names it, with the unsigned answer it ran under.
nlohmann::json AnsweredBuild() {
    const auto answer = AnswerFor(ExamplePackage("Game.Core"), ExamplePackage("Game.Main"));
    return {{"asmCore", answer["asmCore"]},
            {"asmMain", answer["asmMain"]},
            {"asmMetas", answer["asmMetas"]},
            {"release", {{"answer", answer.dump()}, {"statement", ""}, {"signature", ""}}}};
}

TEST(LastGoodBuildMarks, TheBuildStartsOnceTheSettingsFramesPassedAfterTheEntry) {
    LaunchWorld world(WithFallback(30));
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started);
    // RunUntilBootEnds adds a single frame after the outcome, well short of 30, so the build must
    // still be starting.
    EXPECT_EQ(Record(world)["starting"], AnsweredBuild());
    EXPECT_TRUE(Record(world)["started"].is_null());

    // Twenty frames stay below 30 and forty exceed it; the margins absorb the extra frame
    // RunUntilBootEnds runs.
    world.Engine().RunFrames(20);
    EXPECT_TRUE(Record(world)["started"].is_null()) << "started before its frames passed";
    world.Engine().RunFrames(20);
    EXPECT_EQ(Record(world)["started"], AnsweredBuild());
    EXPECT_TRUE(Record(world)["starting"].is_null());
    // The preference is itself JSON text inside the JSON file, hence the two parses.
    const auto stored = nlohmann::json::parse(std::ifstream(world.Sandbox() / "preferences.json"));
    EXPECT_EQ(nlohmann::json::parse(stored.at(LastGoodBuild::PreferenceKey).get<std::string>()),
              Record(world));
}

TEST(LastGoodBuildMarks, GameCodeConfirmsTheStartEarly) {
    // A million frames are never reached here, so the mark can move through ConfirmStarted alone.
    LaunchWorld world(WithFallback(1000000));
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started);
    world.Engine().RunFrames(20);
    EXPECT_TRUE(Record(world)["started"].is_null());

    GameLauncher::ConfirmStarted();

    EXPECT_EQ(Record(world)["started"], AnsweredBuild());
    EXPECT_TRUE(Record(world)["starting"].is_null());
}

TEST(LastGoodBuildMarks, WithoutTheSettingNothingIsRecorded) {
    LaunchWorld world(DeviceOptions());
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started);
    // Neither many frames nor an explicit confirmation may create the key, not even with an empty
    // record.
    world.Engine().RunFrames(400);
    GameLauncher::ConfirmStarted();
    EXPECT_FALSE(world.Engine().GetPreferences().HasKey(LastGoodBuild::PreferenceKey));
}

}  // namespace
