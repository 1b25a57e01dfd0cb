/*
 * Feeds JSON strings to ReadPanelResource and checks both outcomes: a tree of elements whose
 * members hold what the JSON said, or a UiError that says what is wrong and where. It calls the
 * reader directly, with no engine or Ui, so a failure here points at the reader or the element
 * types. Most documents get their outer envelope from one helper, which leaves the test to write
 * the root component alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PanelResource.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UiError.h"

namespace {

using namespace platform::ui;
using testing::HasSubstr;

// Pastes `root` in as text without parsing it, so a test can also pass a root that the reader must
// refuse. The final "}}" closes the panel and then the document.
std::string Document(const std::string& root) {
    return R"({"format": "ui-panel", "version": 1, "panel": {"width": 640, "height": 360, "root": )" + root +
           "}}";
}

TEST(PanelResource, ReadsEveryKindWithItsMembers) {
    const auto document = ReadPanelResource(Document(R"({
        "kind": "component", "name": "root", "background": "#102030",
        "children": [
          {"kind": "image", "url": "art", "rect": [1, 2, 3, 4], "fill": "#11223344"},
          {"kind": "text", "text": "{val}", "template": true, "size": 14, "align": "center", "wrap": true},
          {"kind": "progress", "min": 0, "max": 10, "value": 5, "fill": "#ff0000"},
          {"kind": "group", "members": [0, 1], "visible": false},
          {"kind": "dropdown", "items": ["a", "b"], "selected": 1},
          {"kind": "input", "prompt": "p", "maxLength": 3, "text": "abcdef"},
          {"kind": "button", "title": "ok", "icon": "badge"},
          {"kind": "component", "blocksInput": true, "children": [{"kind": "button"}]}
        ]})"),
                                            "Fixture");
    // The JSON has no "object" member, so the object takes the name passed as the second argument.
    EXPECT_EQ(document.ObjectName, "Fixture");
    ASSERT_TRUE(document.Panel);
    const Component& root = *document.Panel->Root;
    EXPECT_EQ(root.Frame().Width, 640) << "the root fills the panel";
    // Six hex digits give an opaque colour (alpha 255); the image below uses eight, and its last
    // pair, 0x44, is the alpha.
    EXPECT_EQ(root.Background, (Color{0x10, 0x20, 0x30, 255}));
    ASSERT_EQ(root.ChildCount(), 8u);

    auto& image = root.ChildAs<Image>(0);
    EXPECT_EQ(image.Url(), "art");
    EXPECT_EQ(image.Frame().Height, 4);
    EXPECT_EQ(image.Fill, (Color{0x11, 0x22, 0x33, 0x44}));
    auto& text = root.ChildAs<TextField>(1);
    EXPECT_TRUE(text.IsTemplate());
    EXPECT_EQ(text.Style.Alignment, Align::Center);
    EXPECT_TRUE(text.Style.Wrap);
    // Value 5 in the range 0 to 10 is half way, hence 0.5.
    EXPECT_EQ(root.ChildAs<ProgressBar>(2).Fraction(), 0.5);
    EXPECT_FALSE(root.ChildAs<Group>(3).Visible());
    // "selected" counts from zero, so 1 picks the second item.
    EXPECT_EQ(root.ChildAs<DropDown>(4).Text(), "b");
    // The "maxLength" of 3 also applies to the text in the document: "abcdef" is cut to "abc", not
    // refused.
    EXPECT_EQ(root.ChildAs<TextInput>(5).Text(), "abc");
    EXPECT_EQ(root.ChildAs<Button>(6).Style.Alignment, Align::Center) << "titles are centred by default";
    auto& nested = root.ChildAs<Component>(7);
    EXPECT_TRUE(nested.BlocksInput);
    EXPECT_EQ(nested.ChildAs<Button>(0).Parent(), &nested);
}

TEST(PanelResource, DocumentWithoutPanelDescribesAPlainObject) {
    const auto document =
        ReadPanelResource(R"({"format": "ui-panel", "version": 1, "object": "Plain"})", "Res");
    EXPECT_EQ(document.ObjectName, "Plain");
    EXPECT_FALSE(document.Panel);
}

TEST(PanelResource, MalformedDocumentsFailNamingWhereAndWhat) {
    struct Case {
        std::string Json;
        std::string Message;
    };
    // The "%s" is a plain marker that withChild replaces, so the element under test is
    // root.children[0] in the expected messages.
    const std::string child = R"({"kind": "component", "children": [%s]})";
    const auto withChild = [&](const std::string& element) {
        std::string root = child;
        root.replace(root.find("%s"), 2, element);
        return Document(root);
    };
    // Several rows sit right at a limit: "selected" 1 with a single item is one past the last
    // index, 0, and "min" equal to "max" is refused just as a greater one would be.
    const Case cases[] = {
        {"", "panel resource 'Res' is not valid JSON"},
        {"[]", "document must be a JSON object"},
        {R"({"format": "other", "version": 1})", "is not a panel resource"},
        {R"({"format": "ui-panel", "version": 2})", "has a \"version\" other than 1"},
        {R"({"format": "ui-panel", "version": 1, "panel": {"width": 10, "height": 10}})",
         "panel lacks the member \"root\""},
        {Document(R"({"kind": "text"})"), "member \"root\" must be of kind \"component\""},
        {withChild(R"({"kind": "buton"})"), "root.children[0] has the unknown kind \"buton\""},
        {withChild(R"({"title": "x"})"), "root.children[0] lacks the member \"kind\""},
        {withChild(R"({"kind": "button", "titel": "x"})"),
         "root.children[0] has an unknown member \"titel\""},
        {withChild(R"({"kind": "image", "fill": "red"})"),
         "member \"fill\" must be \"#rrggbb\" or \"#rrggbbaa\""},
        {withChild(R"({"kind": "image", "rect": [0, 0, -1, 5]})"), "member \"rect\" is out of range"},
        {withChild(R"({"kind": "dropdown", "items": ["a"], "selected": 1})"),
         "member \"selected\" is out of range"},
        {withChild(R"({"kind": "progress", "min": 5, "max": 5})"), "needs \"min\" below \"max\""},
        {withChild(R"({"kind": "text", "align": "middle"})"), "member \"align\" must be"},
        {withChild(R"({"kind": "component", "children": [{"kind": "text", "size": "big"}]})"),
         "root.children[0].children[0] member \"size\" must be a whole number"},
    };
    // The message matters as well as the type, so the error is caught by hand instead of with
    // EXPECT_THROW. A document that is wrongly accepted is recorded as a failure and the loop goes
    // on to the next row.
    for (const auto& c : cases) {
        try {
            ReadPanelResource(c.Json, "Res");
            ADD_FAILURE() << "accepted: " << c.Json;
        } catch (const UiError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.Message)) << c.Json;
            EXPECT_THAT(error.what(), HasSubstr("'Res'"));
        }
    }
}

TEST(PanelResource, NestingDeeperThanTheLimitIsRefused) {
    std::string root = R"({"kind": "button"})";
    // Wraps from the inside out, so the outermost element is a component, as a root must be. Apart
    // from its 40 levels the document is valid, which leaves depth as the only ground for the
    // error.
    for (int depth = 0; depth < 40; ++depth) root = R"({"kind": "component", "children": [)" + root + "]}";
    EXPECT_THROW(ReadPanelResource(Document(root), "Deep"), UiError);
}

}  // namespace
