// Ui: the UI toolkit of one engine: its panels, fonts, renderer and input.
//
// Made once by the player (or a test) after the engine, on the main thread, and the current
// toolkit (Ui::Current()) for its lifetime; it must end before the engine. It registers with the
// engine as a frame system for three phases: PollInput (window events: a click becomes
// Click(x, y), typing goes to the focused text input, closing the window quits the engine),
// AdvanceTweens (every live panel's tweens move to the frame time), and Render (live panels are
// drawn in order into the window, and a requested screenshot is written). Without a window no
// one sees a frame, so the offscreen canvas is drawn only when asked: Capture, SaveScreenshot and
// a requested screenshot draw the live panels as they are at that moment.
//
// Fonts: the app's settings may carry a "fonts" object in the font-map format (FontMap.h),
// relative files taken from the resources folder; a font name without an entry resolves to a
// built-in resource of that name (e.g. "MyFont.ttf").
//
// Panels: Instantiate(name) loads the panel resource `name` and makes its scene object; the
// engine's Resources::Instantiate does the same for any "*.panel.json" resource.
//
// Hit test: Click(x, y) in canvas coordinates finds the topmost shown control under the point
// (later panels over earlier ones, later children over earlier ones, a component that blocks
// input stopping the search) and presses it: a button runs its click handler, a text input
// takes the focus, a drop-down list selects its next item. The window's mouse goes the same way.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/ui/FontMap.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Renderer.h"

namespace platform::ui {

class TextInput;

struct UiOptions {
    RenderOptions Render;
};

class Ui final : public platform::engine::FrameSystem {
public:
    static constexpr const char* PanelExtension = ".panel.json";
    static constexpr const char* FontsSetting = "fonts";

    // On success the renderer runs and the systems are registered; on failure (a second
    // toolkit, a malformed font map, no canvas) throws UiError.
    explicit Ui(platform::engine::Engine& engine, UiOptions options = {});
    ~Ui() override;
    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    // The toolkit of this process; Current() throws UiError when there is none.
    static Ui& Current();
    static Ui* CurrentOrNull() noexcept;

    platform::engine::Engine& GetEngine() const noexcept { return _engine; }
    FontMap& Fonts() noexcept { return _fonts; }
    Renderer& GetRenderer() noexcept { return *_renderer; }

    // Makes a scene object from the panel resource `name`. Throws ResourceNotFound when there is
    // no such resource, UiError when it is no valid panel resource (then no object is made).
    platform::engine::GameObject& Instantiate(const std::string& name);
    // The live panels in draw order.
    std::vector<Panel*> Panels() const;

    // Presses the topmost shown control at (x, y); returns false when there is none. A failure
    // of a click handler reaches the caller.
    bool Click(int x, int y);
    // Typing into the focused text input, if any.
    void Type(const std::string& text);
    void Backspace();

    void AdvanceTweens();
    void Render();
    // The pixels of the live panels drawn now.
    PixelImage Capture();
    // Writes the live panels drawn now as a PNG; throws UiError when it cannot.
    void SaveScreenshot(const std::filesystem::path& path);
    // Writes a screenshot at the end of the next Render phase.
    void RequestScreenshot(std::filesystem::path path) { _screenshot = std::move(path); }

    void RunPhase(platform::engine::Engine& engine, platform::engine::FramePhase phase) override;

private:
    friend class Panel;
    void Attach(Panel& panel);
    void Detach(Panel& panel) noexcept;
    std::vector<const Component*> LiveRoots() const;
    void PollInput();
    void Focus(TextInput* input) noexcept;

    platform::engine::Engine& _engine;
    FontMap _fonts;
    std::unique_ptr<Renderer> _renderer;
    std::vector<Panel*> _panels;
    TextInput* _focused = nullptr;
    std::optional<std::filesystem::path> _screenshot;
};

}  // namespace platform::ui
