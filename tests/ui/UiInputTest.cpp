/*
 * Sends clicks, typing and window events to the toolkit and checks which control reacts. The
 * UiInput tests call Click, Type and Backspace directly on an offscreen Ui, with two overlapping
 * panels whose buttons log their names when pressed. The WindowedUi tests push SDL events instead,
 * and these take effect when the engine runs a frame. The points clicked are worked out from the
 * rectangles in the fixture documents, so the two must change together.
 */
#include <SDL.h>
#include <gmock/gmock.h>

#include <gtest/gtest.h>
#include <cstdlib>

#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiError.h"
#include "tests/ui/UiWorld.h"

namespace {

using namespace platform::ui;
using platform::engine::GameObject;
using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::UiWorld;
using testing_support::WriteFile;

// Two panels: "Under" with a button at (100,100)-(300,200) and an input, and "Over" (drawn
// later) with a button overlapping the first and a hidden button.
void WriteClickFixtures(const std::filesystem::path& resources) {
    // Tests reach some children by index (the input is child 1 here, the blocker child 2 in
    // "Over"), so a new child belongs at the end of its list.
    WriteFile(resources / "Under.panel.json", R"({"format": "ui-panel", "version": 1, "panel": {
        "width": 640, "height": 360, "root": {"kind": "component", "children": [
          {"kind": "button", "name": "under", "rect": [100, 100, 200, 100]},
          {"kind": "input", "name": "input", "rect": [100, 250, 200, 40]},
          {"kind": "button", "name": "beneathBlocker", "rect": [400, 100, 100, 100]}
        ]}}})");
    // A child's rectangle is relative to its parent: inBlocker starts at 380 + 100, 80 + 100, so
    // it covers (480,180)-(530,230) of the panel. The blocker covers (380,80)-(580,280), and with
    // it the whole of beneathBlocker.
    WriteFile(resources / "Over.panel.json", R"({"format": "ui-panel", "version": 1, "panel": {
        "width": 640, "height": 360, "root": {"kind": "component", "children": [
          {"kind": "button", "name": "over", "rect": [250, 150, 100, 100]},
          {"kind": "button", "name": "hidden", "rect": [100, 100, 50, 50], "visible": false},
          {"kind": "component", "name": "blocker", "rect": [380, 80, 200, 200], "blocksInput": true,
           "children": [{"kind": "button", "name": "inBlocker", "rect": [100, 100, 50, 50]}]}
        ]}}})");
    WriteFile(resources / "NoPanel.panel.json", R"({"format": "ui-panel", "version": 1, "object": "Bare"})");
}

// Puts both panels on the canvas and gives each button a handler that appends its name to
// `clicks`, so a test can check which buttons were pressed and in what order.
class UiInput : public testing::Test {
protected:
    UiInput() : world(WriteClickFixtures) {
        // The order matters: "Over" is made second and therefore lies on top. It is made through
        // the engine's resources instead of the Ui, and its panel must take clicks all the same.
        under = &world.Ui().Instantiate("Under");
        over = &world.Engine().GetResources().Instantiate(world.Engine(), "Over");
        for (auto* object : {under, over}) {
            Component& root = object->GetComponent<Panel>()->Root();
            for (std::size_t i = 0; i < root.ChildCount(); ++i) Record(root.Child(i));
        }
    }

    // Goes down into nested components to reach inBlocker. Hidden buttons get a handler too, so a
    // press that wrongly reaches one shows up in `clicks`.
    void Record(Element& element) {
        if (element.GetKind() == Kind::Button) {
            auto& button = element.As<Button>();
            button.SetClickHandler([this, &button] { clicks.push_back(button.Name()); });
        }
        if (element.GetKind() == Kind::Component) {
            auto& nested = element.As<Component>();
            for (std::size_t i = 0; i < nested.ChildCount(); ++i) Record(nested.Child(i));
        }
    }

    UiWorld world;
    GameObject* under = nullptr;
    GameObject* over = nullptr;
    std::vector<std::string> clicks;
};

TEST_F(UiInput, ClickPressesTheTopmostShownButtonUnderThePoint) {
    // (275,175) lies in "under", which spans 100 to 300 by 100 to 200, and in "over", which spans
    // 250 to 350 by 150 to 250.
    EXPECT_TRUE(world.Ui().Click(275, 175));  // both buttons: the later panel's wins
    EXPECT_TRUE(world.Ui().Click(120, 120));  // under the hidden button
    // A blocking component stops clicks for what lies beneath it, not for its own children:
    // (490,190) is within inBlocker.
    EXPECT_TRUE(world.Ui().Click(490, 190));  // inside the blocking component's button
    EXPECT_FALSE(world.Ui().Click(20, 20));
    EXPECT_THAT(clicks, ElementsAre("over", "under", "inBlocker"));
}

TEST_F(UiInput, ComponentThatBlocksInputStopsClicksBeneathIt) {
    // (410,110) is inside the blocker but outside its button. Click returns false because no
    // control took the click, even though the blocker stopped it.
    EXPECT_FALSE(world.Ui().Click(410, 110));
    EXPECT_TRUE(clicks.empty()) << "the button under the blocking component must not be pressed";

    // Child 2 is the blocker; once hidden it no longer stops clicks.
    over->GetComponent<Panel>()->Root().Child(2).SetVisible(false);
    EXPECT_TRUE(world.Ui().Click(410, 110));
    EXPECT_THAT(clicks, ElementsAre("beneathBlocker"));
}

TEST_F(UiInput, DestroyedPanelTakesNoClicksFromTheFrameOfItsDestroy) {
    // No frame runs between Destroy and the click, so the panel must stop taking clicks at once.
    // That it has left the list of panels is checked only after the next frame.
    world.Engine().Destroy(*over);
    EXPECT_TRUE(world.Ui().Click(275, 175));
    EXPECT_THAT(clicks, ElementsAre("under"));
    world.Engine().RunFrame();
    EXPECT_EQ(world.Ui().Panels().size(), 1u);
}

TEST_F(UiInput, ClickFocusesATextInputForTyping) {
    auto& input = under->GetComponent<Panel>()->Root().ChildAs<TextInput>(1);
    // Nothing has the focus yet, so this text must go nowhere; if it were kept, the comparison
    // with "player" below would fail.
    world.Ui().Type("ignored");
    EXPECT_TRUE(world.Ui().Click(150, 270));
    EXPECT_TRUE(input.Focused());
    world.Ui().Type("player1");
    world.Ui().Backspace();
    EXPECT_EQ(input.Text(), "player");

    // A click on an empty spot takes the focus away, and later typing leaves the text as it was.
    world.Ui().Click(20, 20);
    EXPECT_FALSE(input.Focused());
    world.Ui().Type("x");
    EXPECT_EQ(input.Text(), "player");
}

TEST_F(UiInput, ResourceWithoutPanelMakesAnObjectWithoutPanelComponent) {
    GameObject& bare = world.Ui().Instantiate("NoPanel");
    EXPECT_EQ(bare.Name(), "Bare");
    EXPECT_EQ(bare.GetComponent<Panel>(), nullptr);
}

TEST_F(UiInput, MissingOrBrokenPanelResourceMakesNoObject) {
    // Written after the engine was built, and still found, since the file is looked up when it is
    // instantiated. The unknown member "bogus" is what breaks it.
    WriteFile(world.Resources() / "Broken.panel.json", R"({"format": "ui-panel", "version": 1, "bogus": 1})");
    const auto before = world.Engine().ObjectCount();
    EXPECT_THROW(world.Ui().Instantiate("Missing"), platform::engine::ResourceNotFound);
    EXPECT_THROW(world.Ui().Instantiate("Broken"), UiError);
    EXPECT_EQ(world.Engine().ObjectCount(), before);
}

// SDL's dummy video driver gives a real window object and event queue without a display, so
// the window path runs here as it does on a desktop.
class WindowedUi : public testing::Test {
protected:
    // The driver must be chosen before the Ui opens its window, and the panel files must exist
    // before the tests instantiate them. The last argument of setenv overwrites a value already
    // set in the environment.
    WindowedUi() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        auto options = testing_support::VirtualEngineOptions(folder.Path());
        WriteClickFixtures(options.Paths.ResourcesPath);
        engine = std::make_unique<platform::engine::Engine>(options);
        UiOptions windowed;
        windowed.Render.Mode = RenderMode::Window;
        ui = std::make_unique<Ui>(*engine, windowed);
    }
    // The Ui was built on the engine, so it goes first. The explicit resets also make sure that
    // both are gone before the driver variable is removed.
    ~WindowedUi() override {
        ui.reset();
        engine.reset();
        unsetenv("SDL_VIDEODRIVER");
    }

    // Only queues the event; nothing is pressed until the engine runs a frame. A release with no
    // button-down event before it is enough for a click.
    static void PushRelease(int x, int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONUP;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }

    testing_support::TemporaryFolder folder;
    std::unique_ptr<platform::engine::Engine> engine;
    std::unique_ptr<Ui> ui;
};

TEST_F(WindowedUi, MouseReleaseInTheWindowPressesTheButtonUnderIt) {
    ASSERT_TRUE(ui->GetRenderer().HasWindow());
    auto& root = ui->Instantiate("Under").GetComponent<Panel>()->Root();
    int presses = 0;
    root.ChildAs<Button>(0).SetClickHandler([&] { ++presses; });

    PushRelease(150, 150);
    PushRelease(20, 20);
    // One frame handles both queued events: the first hits the button at (100,100)-(300,200), the
    // second hits nothing.
    engine->RunFrame();
    EXPECT_EQ(presses, 1);
}

TEST_F(WindowedUi, FailingClickHandlerIsLoggedAndTheFrameLoopGoesOn) {
    auto& root = ui->Instantiate("Under").GetComponent<Panel>()->Root();
    root.ChildAs<Button>(0).SetClickHandler([] { throw std::runtime_error("handler broke"); });
    PushRelease(150, 150);
    // The handler throws during the first of these frames; the second shows that the loop can
    // still run afterwards.
    engine->RunFrame();
    engine->RunFrame();
    EXPECT_THAT(testing_support::LogLines(*engine), testing::Contains(HasSubstr("handler broke")));
}

TEST_F(WindowedUi, ClosingTheWindowQuitsTheEngine) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    engine->RunFrame();
    EXPECT_TRUE(engine->IsQuitting());
}

TEST(UiToolkit, OnlyOneToolkitRunsAtATime) {
    // This world already holds the running toolkit, so building another must throw, even on the
    // same engine.
    UiWorld world;
    EXPECT_EQ(&Ui::Current(), &world.Ui());
    EXPECT_THROW(Ui(world.Engine(), UiOptions{}), UiError);
}

}  // namespace
