/*
 * Drives the launch screen through a real engine and UI: its binding to the panel document, its
 * texts, the retry signal, its replacement and removal, the timing of the progress bar, and the
 * errors of a broken panel. The fixture only prepares the world; each test calls Create itself, so
 * it can set the font or advance time first, or catch what Create throws. Presses go through the
 * UI as clicks at canvas coordinates, and effects that belong to the frame loop are checked after
 * a frame has run. The screen instance and the default font are static state, so the fixture
 * resets both around each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/tasks/Task.h"
#include "platform/ui/Panel.h"
#include "platform/ui/UiConfig.h"
#include "platform/ui/UiError.h"
#include "tests/ui/UiWorld.h"
#include "tests/view/NoticeService.h"
#include "view/LauncherView.h"

namespace {

using game::view::LauncherView;
using platform::tasks::Task;
using platform::ui::UiConfig;
using testing::HasSubstr;
using testing_support::CentreOf;
using testing_support::CopyAppResources;
using testing_support::UiWorld;
using testing_support::WriteFile;
using namespace std::chrono_literals;

class LauncherViewTest : public testing::Test {
protected:
    // The world is built in the initializer list and takes its resources and frame step there, so
    // a derived fixture that needs others must pass them up through these parameters.
    explicit LauncherViewTest(const UiWorld::Prepare& prepare = CopyAppResources,
                              platform::tasks::FrameDuration step = 10ms)
        : world(prepare, step) {
        UiConfig::SetDefaultFont("");
    }
    ~LauncherViewTest() override {
        // The screen's object belongs to this test's engine.
        LauncherView::Destroy();
        // A test may have set another font, which would otherwise carry over into later tests of
        // the same process.
        UiConfig::SetDefaultFont("");
    }

    LauncherView& View() { return *LauncherView::Instance(); }
    // Clicks at the element's centre, so the press has to reach it through the UI as a user's
    // would. The ASSERT ends only this helper: the calling test goes on after a click that nothing
    // took.
    void Press(const platform::ui::Element& element) {
        const auto centre = CentreOf(element);
        ASSERT_TRUE(world.Ui().Click(centre.X, centre.Y));
    }

    UiWorld world;
    testing_support::NoticeService notice{world.Engine()};
};

TEST_F(LauncherViewTest, CreateBindsEveryControlOfTheShippedPanel) {
    LauncherView::Create(world.Engine());
    ASSERT_NE(LauncherView::Instance(), nullptr);
    auto* object = world.Engine().FindObject("LauncherPanel");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsKeptAcrossSceneLoads());
    auto& root = object->GetComponent<platform::ui::Panel>()->Root();

    LauncherView& view = View();
    // Binding goes by position among the root's children, so the addresses are compared with the
    // child at each index. Inserting or reordering children in the panel document shifts these
    // numbers. Indices 1, 3, 6 and 8 are not in the table.
    const std::pair<const platform::ui::Element*, std::size_t> bound[] = {
        {view.imgBg, 0},        {view.txtDesc, 2},       {view.progress, 4},    {view.txtMessage, 5},
        {view.groupLoading, 7}, {view.txtServerId, 9},   {view.txtAccount, 10}, {view.btnStart, 11},
        {view.groupLogin, 12},  {view.btnAgeTips, 13},   {view.btnService, 14}, {view.txtVersion, 15},
        {view.retryPanel, 16},  {view.privacyPanel, 17},
    };
    for (const auto& [member, index] : bound) EXPECT_EQ(member, &root.Child(index)) << "root child " << index;
    EXPECT_EQ(view.btnRetry, &view.retryPanel->Child(4));
    EXPECT_EQ(view.btnUser, &view.privacyPanel->Child(6));
    EXPECT_EQ(view.btnPrivacy, &view.privacyPanel->Child(7));
    EXPECT_EQ(view.btnAgree, &view.privacyPanel->Child(8));
    EXPECT_EQ(view.btnReject, &view.privacyPanel->Child(9));

    EXPECT_FALSE(view.retryPanel->IsShown());
    EXPECT_TRUE(view.btnRetry->HasClickHandler());
    EXPECT_EQ(view.progress->Value(), 0);
    EXPECT_TRUE(view.progress->IsTweening());
}

TEST_F(LauncherViewTest, DescriptionShowsTheFourNoticeValuesOfTheSettings) {
    LauncherView::Create(world.Engine());
    const auto& notice = world.Engine().Settings()["notice"];
    const std::string shown = View().txtDesc->DisplayText();
    for (const char* name : {"val", "val2", "val3", "val4"}) {
        EXPECT_THAT(shown, HasSubstr(notice[name].get<std::string>())) << name;
        // The placeholder itself, such as "{val2}", must be gone as well, which shows that the
        // value replaced it.
        EXPECT_THAT(shown, testing::Not(HasSubstr(std::string("{") + name + "}")));
    }
    EXPECT_THAT(notice["val2"].get<std::string>(), testing::StartsWith("ISBN "));
}

TEST_F(LauncherViewTest, EmptyDefaultFontBecomesTheMinFontAndASetOneStays) {
    LauncherView::Create(world.Engine());
    EXPECT_EQ(UiConfig::DefaultFont(), "SourceHanSansCN-Min");

    // The first Create left its font in the static setting, so the second half sets its own value
    // to show that Create fills in only an empty one.
    LauncherView::Destroy();
    UiConfig::SetDefaultFont("Custom");
    LauncherView::Create(world.Engine());
    EXPECT_EQ(UiConfig::DefaultFont(), "Custom");
}

TEST_F(LauncherViewTest, SetMessageSetsTheStatusLine) {
    LauncherView::Create(world.Engine());
    View().SetMessage("正在重新加载游戏资源[2]");
    EXPECT_EQ(View().txtMessage->DisplayText(), "正在重新加载游戏资源[2]");
    View().SetMessage("");
    EXPECT_EQ(View().txtMessage->DisplayText(), "");
}

TEST_F(LauncherViewTest, RetryPressBeforeAnyRetryOnlyHidesThePanel) {
    LauncherView::Create(world.Engine());
    // Retry() has not been called, so no one waits on the signal; the panel is shown by hand to
    // make its button reachable.
    View().retryPanel->SetVisible(true);
    Press(*View().btnRetry);
    EXPECT_FALSE(View().retryPanel->Visible());
    world.Engine().RunFrames(2);
    EXPECT_NE(LauncherView::Instance(), nullptr);
    EXPECT_TRUE(testing_support::LogLines(world.Engine()).empty());
}

// Counts how often the code after the wait runs. The coroutine keeps references to both arguments,
// so the view and the counter must still exist when it resumes.
Task<void> AwaitRetry(LauncherView& view, int& resumed) {
    co_await view.Retry();
    ++resumed;
}

TEST_F(LauncherViewTest, RetryCompletesOnTheFrameLoopAfterThePress) {
    LauncherView::Create(world.Engine());
    int resumed = 0;
    // The coroutine runs up to its wait inside this call: the panel is expected to show before any
    // frame has run.
    Task<void> waiting = AwaitRetry(View(), resumed);
    EXPECT_TRUE(View().retryPanel->IsShown());
    world.Engine().RunFrames(5);
    EXPECT_EQ(resumed, 0) << "nothing but the press completes the retry signal";

    Press(*View().btnRetry);
    EXPECT_FALSE(View().retryPanel->Visible());
    EXPECT_EQ(resumed, 0) << "the awaiting step resumes on the frame loop, not inside the click";
    world.Engine().RunFrame();
    EXPECT_EQ(resumed, 1);
    EXPECT_TRUE(waiting.IsDone());

    View().retryPanel->SetVisible(true);
    Press(*View().btnRetry);  // the signal is completed already: the press only hides the panel
    EXPECT_FALSE(View().retryPanel->Visible());
    world.Engine().RunFrame();
    EXPECT_EQ(resumed, 1);
}

TEST_F(LauncherViewTest, HiddenRetryPanelTakesNoPress) {
    LauncherView::Create(world.Engine());
    int resumed = 0;
    Task<void> waiting = AwaitRetry(View(), resumed);
    // The centre is read while the panel still shows. The click below does not use Press, which
    // would assert that something took it.
    const auto centre = CentreOf(*View().btnRetry);
    View().retryPanel->SetVisible(false);
    world.Ui().Click(centre.X, centre.Y);
    world.Engine().RunFrame();
    EXPECT_EQ(resumed, 0);
}

TEST_F(LauncherViewTest, DestroyWithoutScreenChangesNothing) {
    const auto objects = world.Engine().ObjectCount();
    LauncherView::Destroy();
    EXPECT_EQ(LauncherView::Instance(), nullptr);
    world.Engine().RunFrame();
    EXPECT_EQ(world.Engine().ObjectCount(), objects);
}

TEST_F(LauncherViewTest, DestroyRemovesThePanelAndALaterCreateBuildsAFreshOne) {
    LauncherView::Create(world.Engine());
    View().SetMessage("old");
    LauncherView::Destroy();
    EXPECT_EQ(LauncherView::Instance(), nullptr);
    // The instance is gone as soon as Destroy returns, but the engine object and its panel are
    // looked for only after a frame has run.
    world.Engine().RunFrame();
    EXPECT_EQ(world.Engine().FindObject("LauncherPanel"), nullptr);
    EXPECT_TRUE(world.Ui().Panels().empty());

    LauncherView::Create(world.Engine());
    EXPECT_EQ(View().txtMessage->DisplayText(), "");
    EXPECT_EQ(world.Ui().Panels().size(), 1u);
}

TEST_F(LauncherViewTest, SecondCreateReplacesTheScreenWithoutLeavingTheOldOne) {
    LauncherView::Create(world.Engine());
    // Kept only to compare addresses; it must not be dereferenced after the second Create.
    LauncherView* first = LauncherView::Instance();
    LauncherView::Create(world.Engine());
    EXPECT_NE(LauncherView::Instance(), first);
    world.Engine().RunFrame();
    EXPECT_EQ(world.Ui().Panels().size(), 1u);
}

class LauncherViewAtSixtyFrames : public LauncherViewTest {
protected:
    LauncherViewAtSixtyFrames() : LauncherViewTest(CopyAppResources, 16667us) {}
};

TEST_F(LauncherViewAtSixtyFrames, ProgressBarIsFullExactlyThreeSecondsAfterCreate) {
    world.Engine().RunFrames(7);  // the screen need not appear at frame time 0
    LauncherView::Create(world.Engine());
    const auto created = world.Engine().Time();
    // Stops one frame short of three seconds. At 16667 us a frame, 179 frames make 2983393 us,
    // still under 3 s, and the frame after the loop makes 3000060 us, the first at or past it.
    while (world.Engine().Time() + 16667us < created + 3s) {
        world.Engine().RunFrame();
        ASSERT_LT(View().progress->Value(), 100)
            << "at " << (world.Engine().Time() - created).count() << " us";
    }
    world.Engine().RunFrame();
    EXPECT_GE(world.Engine().Time() - created, 3s);
    EXPECT_EQ(View().progress->Value(), 100);
    // Further frames must neither restart the bar nor carry it past 100.
    world.Engine().RunFrames(30);
    EXPECT_EQ(View().progress->Value(), 100);
}

// Fixtures for the failures of Create: the shipped panel with one thing broken. A panel document
// broken to null is removed.
using Breakage = std::function<void(nlohmann::json& panel)>;

// Malformed or empty text makes parse throw, so a bad fixture fails the test instead of passing
// for a broken panel.
nlohmann::json ReadJson(const std::filesystem::path& path) {
    return nlohmann::json::parse(std::ifstream(path));
}

// Returns a step that copies the shipped resources, applies the breakage to the parsed panel and
// writes it back. The breakage is captured by value because the step runs later, when the world is
// built.
UiWorld::Prepare BrokenBuild(const Breakage& breakage) {
    return [breakage](const std::filesystem::path& resources) {
        CopyAppResources(resources);
        const auto panelPath = resources / "LauncherPanel.panel.json";
        nlohmann::json panel = ReadJson(panelPath);
        breakage(panel);
        if (panel.is_null()) {
            std::filesystem::remove(panelPath);
        } else {
            WriteFile(panelPath, panel.dump(2));
        }
    };
}

// Returns a reference into the document, so edits through it change the panel. The non-const
// operator[] adds a missing key as null instead of failing.
nlohmann::json& RootChildren(nlohmann::json& panel) { return panel["panel"]["root"]["children"]; }

struct FailureCase {
    const char* Name;
    Breakage Break;
    const char* Message;
};

// Lets GoogleTest name the case in its messages instead of dumping the bytes of the struct.
void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.Name; }

class LauncherViewFailure : public LauncherViewTest, public testing::WithParamInterface<FailureCase> {
protected:
    // GoogleTest sets the parameter before it constructs the fixture and GetParam() is static, so
    // it can be read here, before the WithParamInterface base is constructed.
    LauncherViewFailure() : LauncherViewTest(BrokenBuild(GetParam().Break)) {}
};

TEST_P(LauncherViewFailure, CreateFailsAndPublishesNoScreen) {
    try {
        LauncherView::Create(world.Engine());
        ADD_FAILURE() << "Create succeeded";
    } catch (const std::exception& error) {
        EXPECT_THAT(error.what(), HasSubstr(GetParam().Message));
    }
    EXPECT_EQ(LauncherView::Instance(), nullptr);
    // A frame runs first so that a panel object made before the failure can be removed by the time
    // panels are counted.
    world.Engine().RunFrame();
    EXPECT_TRUE(world.Ui().Panels().empty()) << "no half-built screen stays";
}

// Each message is a substring of the expected error. The counts follow from the edit: the root's
// children are 0 to 17, so erasing 17 leaves 17 of them, and the retry panel's are 0 to 4, so
// erasing 4 leaves 4.
INSTANTIATE_TEST_SUITE_P(
    BrokenBuilds, LauncherViewFailure,
    testing::Values(
        FailureCase{"MissingResource", [](nlohmann::json& d) { d = nullptr; },
                    "resource not found: LauncherPanel"},
        FailureCase{"NoPanelComponent", [](nlohmann::json& d) { d.erase("panel"); },
                    "has no UI panel component"},
        FailureCase{"RootTooShort", [](nlohmann::json& d) { RootChildren(d).erase(17); },
                    "has no child 17: it has 17 children"},
        FailureCase{
            "RetryPanelTooShort", [](nlohmann::json& d) { RootChildren(d)[16]["children"].erase(4); },
            "UI component 'retryPanel' (child 16 of 'LauncherPanel') has no child 4: it has 4 children"},
        FailureCase{"StatusLineIsAButton",
                    [](nlohmann::json& d) {
                        // The child is replaced, not erased, so index 5 still exists and the later
                        // indices do not shift; only the check of its kind can fail.
                        RootChildren(d)[5] = {{"kind", "button"}, {"name", "txtMessage"}};
                    },
                    "'txtMessage' (child 5 of 'LauncherPanel') is a button, not a text field"},
        FailureCase{"PrivacyButtonIsAText",
                    [](nlohmann::json& d) {
                        // Child 9 of the privacy panel is the one bound to btnReject, so this
                        // reaches the kind check of a nested control.
                        RootChildren(d)[17]["children"][9] = {{"kind", "text"}};
                    },
                    "is a text field, not a button"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.Name); });

}  // namespace
