// The launch screen while the launcher drives it: the progress bar's own pace and a retry press
// that comes before the launcher asked for one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "tests/launcher/LaunchWorld.h"
#include "view/LauncherView.h"

namespace {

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
