/*
 * Captures the launch screen from the offscreen canvas before and after a change and compares the
 * two images pixel by pixel. The fixture creates the screen over the example app's resources, and
 * a test then runs frames up to the state it wants. No frame runs between the two captures, so
 * what differs comes from the call made between them.
 */
#include <gtest/gtest.h>

#include "platform/ui/UiConfig.h"
#include "tests/ui/UiWorld.h"
#include "tests/view/NoticeService.h"
#include "view/LauncherView.h"

namespace {

using game::view::LauncherView;
using platform::ui::Color;
using platform::ui::PixelImage;
using platform::ui::Rect;
using namespace std::chrono_literals;

class LaunchScreenRender : public testing::Test {
protected:
    LaunchScreenRender() : world(testing_support::CopyAppResources) {
        platform::ui::UiConfig::SetDefaultFont("");
        LauncherView::Create(world.Engine());
    }
    ~LaunchScreenRender() override { LauncherView::Destroy(); }

    LauncherView& View() { return *LauncherView::Instance(); }

    // The rectangle is half-open and is not clipped: X 5 with Width 10 reads columns 5 to 14 of
    // both images.
    static int ChangedPixels(const PixelImage& before, const PixelImage& after, Rect rect) {
        int changed = 0;
        for (int y = rect.Y; y < rect.Y + rect.Height; ++y)
            for (int x = rect.X; x < rect.X + rect.Width; ++x)
                changed += before.At(x, y) == after.At(x, y) ? 0 : 1;
        return changed;
    }

    testing_support::UiWorld world;
    testing_support::NoticeService notice{world.Engine()};
};

TEST_F(LaunchScreenRender, StatusLineTextAndFilledBarShowOnTheOffscreenCanvas) {
    // The bar takes three seconds to fill, so half that time leaves it partly filled, as the
    // checks on its value below need.
    world.Engine().RunUntil([&] { return world.Engine().Time() >= 1500ms; }, 1000);
    const PixelImage withoutText = world.Ui().Capture();
    View().SetMessage("正在加载游戏资源版本");
    const PixelImage shown = world.Ui().Capture();

    const Rect status = View().txtMessage->PanelRect();
    EXPECT_GT(ChangedPixels(withoutText, shown, status), 300) << "the status text must be drawn in its line";
    EXPECT_EQ(ChangedPixels(withoutText, shown, Rect{0, 0, 1280, status.Y}), 0);
    EXPECT_EQ(ChangedPixels(withoutText, shown,
                            Rect{0, status.Y + status.Height, 1280, 720 - status.Y - status.Height}),
              0);

    const Rect bar = View().progress->PanelRect();
    const Color fill = View().progress->Fill;
    const int row = bar.Y + bar.Height / 2;
    int filled = 0;
    for (int x = bar.X; x < bar.X + bar.Width; ++x) filled += shown.At(x, row) == fill ? 1 : 0;
    // A bar 400 pixels wide at a fraction of 0.5 should show 200 filled pixels, and 199 to 201
    // pass.
    const double expected = bar.Width * View().progress->Fraction();
    EXPECT_GT(View().progress->Value(), 0);
    EXPECT_LT(View().progress->Value(), 100);
    EXPECT_NEAR(filled, expected, 1.0) << "the bar is filled from its left up to its value";
    EXPECT_EQ(shown.At(bar.X + 2, row), fill);
    EXPECT_NE(shown.At(bar.X + bar.Width - 2, row), fill);
}

TEST_F(LaunchScreenRender, ChangeBgLeavesEveryPixelAsItWas) {
    world.Engine().RunFrames(3);
    const PixelImage before = world.Ui().Capture();
    View().ChangeBg();
    const PixelImage after = world.Ui().Capture();
    ASSERT_EQ(before.Width, after.Width);
    // Compared inside EXPECT_TRUE so that a failure does not print both pixel buffers.
    EXPECT_TRUE(before.Pixels == after.Pixels);
}

}  // namespace
