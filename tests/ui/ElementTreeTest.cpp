/*
 * Exercises the UI elements without a window or a running engine. Trees are built with AddNamed,
 * and FailureOf turns an expected UiError into text so that its wording can be compared. Time is
 * passed to the progress bar by hand through AdvanceTo, and clicks and typing are direct calls, so
 * each result depends only on the calls in its test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/Component.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UiError.h"

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;
using testing::HasSubstr;

// The parent takes ownership of the new child, so the returned reference is good only while the
// parent keeps it. The cast relies on Add returning the very element it was given.
template <typename T>
T& AddNamed(Component& parent, const std::string& name) {
    auto child = std::make_unique<T>();
    child->SetName(name);
    return static_cast<T&>(parent.Add(std::move(child)));
}

// Only UiError is caught; another exception type escapes and fails the test. The fixed text for no
// failure makes a missing error show up as a plain mismatch.
std::string FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const UiError& error) {
        return error.what();
    }
    return "(no failure)";
}

TEST(ElementTree, ChildBeyondTheListFailsNamingTheComponentAndItsLength) {
    Component root;
    root.SetName("root");
    AddNamed<Image>(root, "imgBg");
    AddNamed<TextField>(root, "txtDesc");

    EXPECT_EQ(&root.Child(1), root.Children()[1].get());
    // With two children, index 2 is the first one out of range.
    EXPECT_EQ(FailureOf([&] { root.Child(2); }), "UI component 'root' has no child 2: it has 2 children");
}

TEST(ElementTree, ChildOfAnotherKindFailsNamingBothKinds) {
    Component root;
    root.SetName("root");
    auto& panel = AddNamed<Component>(root, "retryPanel");
    AddNamed<TextField>(panel, "txtTitle");

    EXPECT_EQ(FailureOf([&] { panel.ChildAs<Button>(0); }),
              "UI element 'txtTitle' (child 0 of 'retryPanel') is a text field, not a button");
    EXPECT_EQ(&panel.ChildAs<TextField>(0), &panel.Child(0));
    EXPECT_EQ(&root.ChildAs<Component>(0), &panel);
}

TEST(ElementTree, HiddenGroupHidesItsMembersAndShowingItRestoresThem) {
    Component root;
    auto& bar = AddNamed<ProgressBar>(root, "bar");
    auto& text = AddNamed<TextField>(root, "text");
    auto& other = AddNamed<TextField>(root, "other");
    auto& group = AddNamed<Group>(root, "group");
    // Members are child indices within root: 0 is the bar and 1 the text. The third child, at
    // index 2, is outside the group and must stay shown.
    group.Members = {0, 1};
    // Hidden before the group is touched, so that showing the group again can be told apart from
    // showing every member.
    text.SetVisible(false);

    group.SetVisible(false);
    EXPECT_FALSE(bar.IsShown());
    EXPECT_FALSE(text.IsShown());
    EXPECT_TRUE(other.IsShown());

    group.SetVisible(true);
    EXPECT_TRUE(bar.IsShown());
    EXPECT_FALSE(text.IsShown()) << "a member hidden on its own stays hidden";
}

TEST(ElementTree, HiddenAncestorHidesNestedControls) {
    Component root;
    auto& panel = AddNamed<Component>(root, "panel");
    auto& button = AddNamed<Button>(panel, "button");
    panel.SetFrame(Rect{100, 50, 300, 200});
    button.SetFrame(Rect{10, 20, 30, 40});

    EXPECT_TRUE(button.IsShown());
    panel.SetVisible(false);
    EXPECT_FALSE(button.IsShown());
    // The panel's offset is added to the button's own: 100 + 10 = 110 and 50 + 20 = 70. The
    // position is still worked out while the panel is hidden.
    const Rect rect = button.PanelRect();
    EXPECT_EQ(rect.X, 110);
    EXPECT_EQ(rect.Y, 70);
}

TEST(TextFieldTemplate, StagedVariablesShowTogetherOnlyAfterTheFlush) {
    TextField field;
    field.SetTemplate(true);
    field.SetText("A:{val} B:{val2} C:{val3} D:{val4}");
    field.SetVar("val", "one");
    field.SetVar("val2", "ISBN 978-0");
    // SetVar only stages a value; until FlushVars the display keeps the raw placeholders.
    EXPECT_EQ(field.DisplayText(), "A:{val} B:{val2} C:{val3} D:{val4}");

    field.SetVar("val3", "three");
    field.SetVar("val4", "four");
    field.FlushVars();
    EXPECT_EQ(field.DisplayText(), "A:one B:ISBN 978-0 C:three D:four");
    // Filling changes the displayed text alone, so the template remains available for later
    // values.
    EXPECT_EQ(field.Text(), "A:{val} B:{val2} C:{val3} D:{val4}");
}

TEST(TextFieldTemplate, PlaceholdersAreFilledOnceAndUnknownOnesStay) {
    struct Case {
        std::string Template;
        std::string Expected;
    };
    // In "{{val}}" only the inner placeholder is replaced and the outer braces stay as text. A
    // space inside the braces makes a different name, and an opening brace with no closing one is
    // ordinary text.
    const Case cases[] = {
        {"{val}", "{x}"},  // a value is not expanded again
        {"{missing}-{val}", "{missing}-{x}"},
        {"{{val}}", "{{x}}"},
        {"{ val}", "{ val}"},
        {"{val", "{val"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // SetTemplate is not called here: staging and flushing a variable is enough to get the
        // placeholders filled.
        TextField field;
        field.SetText(c.Template);
        field.SetVar("val", "{x}");
        field.FlushVars();
        EXPECT_EQ(field.DisplayText(), c.Expected) << c.Template;
    }
}

TEST(TextFieldTemplate, PlainFieldShowsBracesAsWritten) {
    TextField status;
    status.SetText("正在重新加载游戏资源版本[{0}]");
    EXPECT_FALSE(status.IsTemplate());
    EXPECT_EQ(status.DisplayText(), "正在重新加载游戏资源版本[{0}]");
}

TEST(ProgressBarTween, ReachesItsTargetExactlyAtTheEndAndIsShortOfItBefore) {
    ProgressBar bar;  // no frame scheduler: the tween counts from frame time 0
    bar.SetValue(0);
    bar.TweenValue(100, 3s);

    bar.AdvanceTo(1500ms);
    EXPECT_DOUBLE_EQ(bar.Value(), 50);
    // One microsecond before the end the value is about 99.99997, so a bar that rounds up or
    // finishes early fails here.
    bar.AdvanceTo(3s - 1us);
    EXPECT_LT(bar.Value(), 100);
    EXPECT_TRUE(bar.IsTweening());
    bar.AdvanceTo(3s);
    // Compared exactly, unlike the halfway value, so the last step must land on the target with no
    // rounding error left.
    EXPECT_EQ(bar.Value(), 100);
    EXPECT_FALSE(bar.IsTweening());
    bar.AdvanceTo(10s);
    EXPECT_EQ(bar.Value(), 100);
}

TEST(ProgressBarTween, SettingTheValueStopsTheTween) {
    ProgressBar bar;
    bar.TweenValue(100, 3s);
    bar.AdvanceTo(1s);
    // The tween is a third of the way along here. Were it still running, the step to 5 s would
    // carry the value to 100 instead of leaving it at 10.
    bar.SetValue(10);
    bar.AdvanceTo(5s);
    EXPECT_EQ(bar.Value(), 10);
    EXPECT_DOUBLE_EQ(bar.Fraction(), 0.1);
}

TEST(ButtonHandler, SettingAHandlerReplacesTheOneBefore) {
    Button button;
    std::vector<std::string> calls;
    button.Click();  // no handler: nothing happens
    button.SetClickHandler([&] { calls.push_back("first"); });
    button.SetClickHandler([&] { calls.push_back("second"); });
    button.Click();
    EXPECT_THAT(calls, testing::ElementsAre("second"));

    // A null handler clears the current one, so the next click adds no call.
    button.SetClickHandler(nullptr);
    button.Click();
    EXPECT_EQ(calls.size(), 1u);
}

TEST(ButtonHandler, HandlerMayReplaceItselfWhileItRuns) {
    Button button;
    int firstRuns = 0;
    int secondRuns = 0;
    // The handler is replaced from inside its own call, so the running one must stay alive until
    // it returns. The replacement waits for the next click: two clicks give one run each.
    button.SetClickHandler([&] {
        ++firstRuns;
        button.SetClickHandler([&] { ++secondRuns; });
    });
    button.Click();
    button.Click();
    EXPECT_EQ(firstRuns, 1);
    EXPECT_EQ(secondRuns, 1);
}

TEST(TextInputEditing, LimitAndBackspaceCountCharactersNotBytes) {
    TextInput input;
    input.MaxLength = 4;
    // These two characters take six bytes in UTF-8 but count as two, so "ab" still fits the limit
    // of 4 and "c" is dropped. Three backspaces then remove b, a and one whole Chinese character.
    input.Type("账号");
    input.Type("ab");
    input.Type("c");
    EXPECT_EQ(input.Text(), "账号ab");
    input.Backspace();
    input.Backspace();
    input.Backspace();
    EXPECT_EQ(input.Text(), "账");
    // SetText obeys the same limit, cutting five characters to four.
    input.SetText("一二三四五");
    EXPECT_EQ(input.Text(), "一二三四");
}

TEST(DropDownSelection, PressesCycleAndBadIndicesFail) {
    DropDown list;
    EXPECT_EQ(list.Text(), "");
    list.SetItems({"1服", "2服"});
    EXPECT_EQ(list.Text(), "1服");
    // With two items the selection goes from 0 to 1 and wraps back to 0. SetSelectedIndex does not
    // wrap: index 2 is an error.
    list.SelectNext();
    list.SelectNext();
    EXPECT_EQ(list.SelectedIndex(), 0);
    EXPECT_THAT(FailureOf([&] { list.SetSelectedIndex(2); }), HasSubstr("has no item 2"));
}

}  // namespace
