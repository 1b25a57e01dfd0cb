// The launch screen while the launcher drives it: the progress bar's own pace, the bar following
// the download bytes when the app's settings ask for it, and a retry press that comes before the
// launcher asked for one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "launcher/DownloadProgress.h"
#include "tests/launcher/LaunchWorld.h"
#include "view/LauncherView.h"

namespace {

using game::launcher::DownloadProgress;
using game::view::LauncherView;
using platform::engine::LogLevel;
using testing_support::LaunchWorld;
using testing_support::LaunchWorldOptions;
using testing_support::VersionFault;
using tools::devserver::FaultKind;
using namespace std::chrono_literals;

TEST(LaunchScreenWithLauncher, ProgressBarIsFullAfterThreeSecondsWhileTheVersionRequestStillHangs) {
    LaunchWorldOptions options;
    options.Faults = {VersionFault(FaultKind::Stall)};
    options.IdleFrameWait = 1ms;
    LaunchWorld world(options);
    auto& engine = world.Engine();
    world.AddLauncher();
    engine.RunFrame();
    const auto created = engine.Time();
    auto& progress = *LauncherView::Instance()->progress;

    ASSERT_TRUE(engine.RunUntil([&] { return engine.Time() - created >= 2990ms; }, 400));
    EXPECT_LT(progress.Value(), 100);
    engine.RunFrame();
    EXPECT_EQ(engine.Time() - created, 3s);
    EXPECT_EQ(progress.Value(), 100);
    EXPECT_EQ(world.Web().RunningCount(), 1u) << "the version request still waits for its answer";
    EXPECT_EQ(world.StatusLine(), "正在加载游戏资源版本");
    EXPECT_TRUE(world.Lines(LogLevel::Warning).empty());
}

// The app's settings with `launchScreen` as given; null leaves the section out.
std::function<void(const std::filesystem::path&)> LaunchScreenSettings(nlohmann::json launchScreen) {
    return [launchScreen](const std::filesystem::path& resources) {
        auto settings = nlohmann::json::parse(std::ifstream(resources / "settings.json"));
        if (!launchScreen.is_null()) settings["launchScreen"] = launchScreen;
        std::ofstream(resources / "settings.json") << settings.dump();
    };
}

// A second into the launch a module's download reports a quarter of its bytes, straight into the
// launch's progress signal as the package fetch does; the version request hangs, so nothing else
// moves the bar. Read then and three seconds in. The signal is the process's own and keeps the
// modules of earlier launches (each case finishes its own), so the share expected of a bar that
// follows is the whole launch's.
TEST(LaunchScreenWithLauncher, ProgressBarFollowsTheDownloadBytesOnlyWhenTheSettingsAskForIt) {
    struct Case {
        const char* Name;
        nlohmann::json LaunchScreen;
        std::optional<std::uint64_t> Length;  // none: the download's length is unknown
        bool Follows;
    };
    const Case cases[] = {
        {"no setting: the tween", nullptr, 4000, false},
        {"setting off: the tween", {{"progressFollowsDownload", false}}, 4000, false},
        {"setting on: the bytes", {{"progressFollowsDownload", true}}, 4000, true},
        {"setting on, length unknown: the tween", {{"progressFollowsDownload", true}}, std::nullopt, false},
    };
    auto& downloads = DownloadProgress::Launch();
    int launch = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        LaunchWorldOptions options;
        options.Faults = {VersionFault(FaultKind::Stall)};
        options.IdleFrameWait = 1ms;
        options.PrepareResources = LaunchScreenSettings(test.LaunchScreen);
        LaunchWorld world(options);
        auto& engine = world.Engine();
        world.AddLauncher();
        engine.RunFrame();
        const auto created = engine.Time();
        auto& progress = *LauncherView::Instance()->progress;
        ASSERT_TRUE(engine.RunUntil([&] { return engine.Time() - created >= 1s; }, 400));

        const std::string module = "Game.Core." + std::to_string(++launch);
        downloads.Expect(module, test.Length);
        downloads.Advance(module, 1000);
        const auto& whole = downloads.Current();
        ASSERT_EQ(whole.Expected.has_value(), test.Length.has_value());
        const double share = whole.Expected ? 100.0 * static_cast<double>(whole.Received) /
                                                  static_cast<double>(*whole.Expected)
                                            : 0;
        ASSERT_GT(std::abs(share - 100.0 / 3), 1) << "the share would not tell the bytes from the tween";

        EXPECT_NEAR(progress.Value(), test.Follows ? share : 100.0 / 3, 0.01);
        ASSERT_TRUE(engine.RunUntil([&] { return engine.Time() - created >= 3s; }, 400));
        EXPECT_NEAR(progress.Value(), test.Follows ? share : 100, 0.01);
        EXPECT_EQ(world.StatusLine(), "正在加载游戏资源版本");
        if (test.Length) downloads.Advance(module, *test.Length);
    }
}

TEST(LaunchScreenWithLauncher, APressBeforeAnyRetryOnlyHidesThePanelAndTheLadderWaitsForItsOwnPress) {
    LaunchWorldOptions options;
    options.Faults = {VersionFault(FaultKind::Refuse)};
    LaunchWorld world(options);
    auto& engine = world.Engine();
    world.AddLauncher();
    engine.RunFrame();
    auto& view = *LauncherView::Instance();
    view.retryPanel->SetVisible(true);
    world.PressRetry();
    EXPECT_FALSE(view.retryPanel->Visible());
    EXPECT_EQ(world.StatusLine(), "正在加载游戏资源版本");

    ASSERT_TRUE(engine.RunUntil([&] { return world.IsRetryPanelShown(); }, 2000));
    EXPECT_EQ(world.Lines(LogLevel::Warning).size(), 4u) << "the three automatic retries all ran";
    engine.RunFrames(300);
    EXPECT_EQ(world.VersionRequestCount(), 4u) << "the early press does not answer the retry panel";
    EXPECT_TRUE(world.IsRetryPanelShown());

    world.PressRetry();
    engine.RunFrame();
    EXPECT_EQ(world.StatusLine(), "正在重新加载游戏资源版本[4]");
    EXPECT_EQ(world.Web().RunningCount(), 1u);
}

}  // namespace
