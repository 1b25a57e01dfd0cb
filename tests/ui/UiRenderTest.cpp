/*
 * Draws a small panel offscreen and checks the resulting pixels, mostly by capturing the canvas
 * before and after a change. It also covers how a text finds its font, what happens to a picture
 * that cannot be read, and saving the canvas as a PNG. The default font is static state shared by
 * all tests in the process, so the fixture resets it before use.
 */
#include <SDL_image.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/Panel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiConfig.h"
#include "platform/ui/UiError.h"
#include "tests/ui/UiWorld.h"

namespace {

using namespace platform::ui;
using testing::HasSubstr;
using testing_support::UiWorld;
using testing_support::WriteFile;

// An absolute path outside the test folder: the tests that draw text with "Cjk" need this font
// installed on the machine.
constexpr const char* CjkFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// A panel with a red picture frame, a text and a progress bar, over a settings file whose font
// map names "Cjk" and a font whose file does not exist.
void WriteRenderFixtures(const std::filesystem::path& resources) {
    // Shows both forms of a font entry: an object with a file and a face index, for a collection
    // holding several faces, and a bare path.
    WriteFile(resources / "settings.json", std::string(R"({"fonts": {"Cjk": {"file": ")") + CjkFont +
                                               R"(", "face": 2}, "Gone": "missing/Gone.ttf"}})");
    WriteFile(resources / "Canvas.panel.json", R"({"format": "ui-panel", "version": 1, "panel": {
        "width": 1280, "height": 720, "root": {"kind": "component", "background": "#000000", "children": [
          {"kind": "image", "name": "art", "rect": [0, 0, 100, 100], "url": "no-such-art", "fill": "#ff0000"},
          {"kind": "text", "name": "label", "rect": [200, 200, 400, 40], "font": "Cjk", "size": 24},
          {"kind": "progress", "rect": [200, 300, 400, 20], "value": 25, "track": "#202020", "fill": "#00ff00"}
        ]}}})");
}

// `root` and `label` point into the element tree owned by `world`, and are valid only while the
// "Canvas" object lives.
class UiRender : public testing::Test {
protected:
    UiRender() : world(WriteRenderFixtures) {
        UiConfig::SetDefaultFont("");
        root = &world.Ui().Instantiate("Canvas").GetComponent<Panel>()->Root();
        label = &root->ChildAs<TextField>(1);
    }

    // Counts the pixels that differ, with the right and bottom edges excluded. The rectangle must
    // lie within both images.
    int ChangedPixelsIn(const PixelImage& before, const PixelImage& after, Rect rect) {
        int changed = 0;
        for (int y = rect.Y; y < rect.Y + rect.Height; ++y)
            for (int x = rect.X; x < rect.X + rect.Width; ++x)
                changed += before.At(x, y) == after.At(x, y) ? 0 : 1;
        return changed;
    }

    UiWorld world;
    Component* root = nullptr;
    TextField* label = nullptr;
};

TEST_F(UiRender, ChineseTextFromTheFontMapDrawsInsideItsFrameOnly) {
    const PixelImage empty = world.Ui().Capture();
    label->SetText("正在加载游戏资源版本");
    const PixelImage drawn = world.Ui().Capture();

    // The bound is low on purpose, so that the check does not depend on exact glyph shapes. The
    // label starts at y = 200, so the 200 rows above it must stay the same.
    EXPECT_GT(ChangedPixelsIn(empty, drawn, label->PanelRect()), 200);
    EXPECT_EQ(ChangedPixelsIn(empty, drawn, Rect{0, 0, 1280, 200}), 0);
    EXPECT_EQ(drawn.At(50, 50), (Color{255, 0, 0, 255})) << "an unreadable picture leaves its fill";
    // The bar runs from x = 200 to 600 with value 25: x = 210 is in the filled part, x = 590 still
    // shows the track, whose #202020 is 32, 32, 32.
    EXPECT_EQ(drawn.At(210, 310), (Color{0, 255, 0, 255}));
    EXPECT_EQ(drawn.At(590, 310), (Color{32, 32, 32, 255}));
}

TEST_F(UiRender, UnreadablePictureIsReportedOnceAsAWarning) {
    // Each capture draws the missing picture again, yet the warning may be logged only once.
    for (int frame = 0; frame < 3; ++frame) world.Ui().Capture();
    int warnings = 0;
    for (const auto& line : testing_support::LogLines(world.Engine()))
        warnings += line.find("warning picture 'no-such-art' cannot be read") == 0 ? 1 : 0;
    EXPECT_EQ(warnings, 1);
}

TEST_F(UiRender, TextWithAFontThatCannotBeFoundFailsClearly) {
    struct Case {
        std::string Font;
        std::string DefaultFont;
        std::string Message;
    };
    // The rows cover a mapped font whose file is missing, a name found nowhere, no font at all,
    // and an empty name that falls back to a default which is itself unknown.
    const Case cases[] = {
        {"Gone", "", "font 'Gone' maps to '"},
        {"Unknown", "", "font 'Unknown' is not in the font map and no resource of that name exists"},
        {"", "", "a text names no font and the UI toolkit's default font is empty"},
        {"", "Unknown", "font 'Unknown' is not in the font map"},
    };
    for (const auto& c : cases) {
        label->Style.Font = c.Font;
        UiConfig::SetDefaultFont(c.DefaultFont);
        // Stands outside the try block: setting the text must succeed, and the error is expected
        // only when the text is drawn.
        label->SetText("字");
        try {
            world.Ui().Capture();
            ADD_FAILURE() << "drawn with font '" << c.Font << "'";
        } catch (const UiError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.Message));
        }
    }
    label->Style.Font = "";
    // The label still holds the text from the last row, so this capture really has to load a font.
    UiConfig::SetDefaultFont("Cjk");
    EXPECT_NO_THROW(world.Ui().Capture()) << "text without a font uses the default font";
    UiConfig::SetDefaultFont("");
}

TEST_F(UiRender, ScreenshotIsAPngOfTheCanvas) {
    const auto path = world.Root() / "shot.png";
    world.Ui().RequestScreenshot(path);
    // A request only notes the path; the file is written by the next frame.
    EXPECT_FALSE(std::filesystem::exists(path));
    world.Engine().RunFrame();

    SDL_Surface* shot = IMG_Load(path.c_str());
    ASSERT_NE(shot, nullptr) << IMG_GetError();
    EXPECT_EQ(shot->w, 1280);
    EXPECT_EQ(shot->h, 720);
    SDL_FreeSurface(shot);

    // The missing folder is not created; the save throws instead.
    EXPECT_THROW(world.Ui().SaveScreenshot(world.Root() / "no-folder" / "shot.png"), UiError);
}

}  // namespace
