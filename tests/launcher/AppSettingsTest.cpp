// The start-up check of the app's settings, on the sections and keys the launcher reads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "launcher/AppSettings.h"
#include "packages/ReleaseKeys.h"
#include "platform/json/SettingsFile.h"
#include "tests/launcher/LaunchWorld.h"

namespace {

using platform::json::SettingKey;

// Walks the key tree depth first and lists a parent before its members, joined by dots: "notice"
// comes first, then "notice.val2". A key without members ends the recursion.
void CollectPaths(std::span<const SettingKey> keys, const std::string& prefix,
                  std::vector<std::string>& paths) {
    for (const SettingKey& key : keys) {
        const std::string path = prefix + std::string(key.Name);
        paths.push_back(path);
        CollectPaths(key.Members, path + ".", paths);
    }
}

// Every section and key the launcher reads (and refuses others than) is in the settings reference.
TEST(AppSettings, TheReferenceDocumentsEveryKeyTheCheckKnows) {
    std::ifstream file(LAUNCHER_SOURCE_DIR "/docs/settings.md");
    const std::string reference{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::string> paths;
    CollectPaths(game::launcher::AppSettingSections(), "", paths);

    // Keeps the loop below from passing on an empty or nearly empty list.
    ASSERT_GT(paths.size(), 20u);
    // The backquotes around the path make the match whole: a documented `notice.val22` does not
    // count as `notice.val2`.
    for (const std::string& path : paths)
        EXPECT_THAT(reference, testing::HasSubstr("`" + path + "`")) << path;
}

TEST(AppSettings, TheExampleAppsSettingsPassTheCheck) {
    std::ifstream file(LAUNCHER_APP_DIR "/resources/settings.json");
    EXPECT_NO_THROW(game::launcher::ReadAppSettings(nlohmann::json::parse(file)));
}

// The one reading carries every value the launch acts on; an absent section keeps its defaults.
TEST(AppSettings, TheTypedValueCarriesWhatEachSectionSays) {
    auto settings = nlohmann::json::parse(std::ifstream(LAUNCHER_APP_DIR "/resources/settings.json"));
    const auto absent = game::launcher::ReadAppSettings(settings);
    const std::string key = "ed25519:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    platform::json::MergeSettings(
        settings,
        {{"deployment", {{"cdnServer", "https://cdn.example:8443"}}},
         {"launchScreen", {{"progressFollowsDownload", true}}},
         {"releaseSigning", {{"publicKeys", {key}}, {"clockSkewSeconds", 0}}},
         {"lastGoodFallback", {{"enabled", true}, {"failuresToMarkBad", 1}, {"startedAfterFrames", 0}}},
         {"editorModules", {"Game.Core"}}});

    const auto read = game::launcher::ReadAppSettings(settings);

    EXPECT_FALSE(absent.ReleaseSigning.IsOn());
    EXPECT_FALSE(absent.LastGoodFallback.Enabled);
    EXPECT_FALSE(absent.LaunchScreen.ProgressFollowsDownload);
    EXPECT_EQ(read.Deployment.CdnServer, "https://cdn.example:8443");
    EXPECT_EQ(read.Deployment.PlatformHost, absent.Deployment.PlatformHost);
    EXPECT_TRUE(read.LaunchScreen.ProgressFollowsDownload);
    ASSERT_EQ(read.ReleaseSigning.PublicKeys.size(), 1u);
    EXPECT_EQ(game::packages::PublicKeyText(read.ReleaseSigning.PublicKeys[0]), key);
    EXPECT_EQ(read.ReleaseSigning.ClockSkew, std::chrono::seconds(0));
    EXPECT_TRUE(read.LastGoodFallback.Enabled);
    EXPECT_EQ(read.LastGoodFallback.FailuresToMarkBad, 1);
    EXPECT_EQ(read.LastGoodFallback.StartedAfterFrames, 0u);
    EXPECT_THAT(read.EditorModules, testing::ElementsAre("Game.Core"));
    ASSERT_EQ(read.Notice.Variables.size(), 4u);
    EXPECT_EQ(read.Notice.Variables[3].first, "val4");
    EXPECT_EQ(read.Notice.Variables[3].second, settings["notice"]["val4"].get<std::string>());
}

TEST(AppSettings, ATypoInTheShippedSettingsKeepsTheHostFromBeingMade) {
    testing_support::LaunchWorldOptions options;
    options.PrepareResources = [](const std::filesystem::path& resources) {
        // The temporary stream is closed at the end of this statement, before the same file is
        // written again below.
        auto settings = nlohmann::json::parse(std::ifstream(resources / "settings.json"));
        settings["notice"]["val22"] = "extra";
        testing_support::WriteFile(resources / "settings.json", settings.dump());
    };
    try {
        // The constructor itself has to throw, since no launcher is added and no frame is run. The
        // next line is reached only when it accepted the unknown key.
        testing_support::LaunchWorld world(options);
        ADD_FAILURE() << "the host was made";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "unknown setting notice.val22: did you mean val2?");
    }
}

}  // namespace
