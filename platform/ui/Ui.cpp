/*
 * Connects panels to the engine's frame loop: queued SDL events become clicks and typing, tweens
 * advance to the engine's time, and the live panels are drawn. The engine calls RunPhase for the
 * three phases registered in the constructor, and RunPhase passes each to its method. Attached
 * panels are filtered and sorted afresh on each use, so drawing runs from the lowest order up and
 * clicks search from the highest down. At most one text input holds the focus and receives typed
 * text. One instance may run per process, and panels and the panel instantiator depend on it.
 */
#include "platform/ui/Ui.h"

#include <SDL.h>

#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiError.h"

namespace platform::ui {

namespace {

using platform::engine::Engine;
using platform::engine::FramePhase;
using platform::engine::GameObject;

Ui* currentUi = nullptr;

// Elements of other kinds let a click through to whatever lies beneath them.
bool IsPressable(Kind kind) noexcept {
    return kind == Kind::Button || kind == Kind::TextInput || kind == Kind::DropDown;
}

// The topmost shown control at (x, y) inside `component`, where x and y are in the coordinates
// of the component's parent. Sets `blocked` when a component that blocks input was hit first.
Element* FindTarget(const Component& component, int x, int y, bool& blocked) {
    // One origin is subtracted per level: a click at (120, 80) on a component at (100, 50) is (20,
    // 30) for its children.
    const int localX = x - component.Frame().X;
    const int localY = y - component.Frame().Y;
    // Goes from last to first so that the later child wins where two overlap.
    for (std::size_t i = component.ChildCount(); i-- > 0;) {
        if (!component.IsChildShown(i)) continue;
        Element& child = component.Child(i);
        if (child.GetKind() == Kind::Component) {
            const auto& nested = static_cast<const Component&>(child);
            if (Element* target = FindTarget(nested, localX, localY, blocked)) return target;
            if (blocked) return nullptr;
            // Tested only after the search inside found nothing, so a blocking component's own
            // controls stay clickable. The frame does not limit that search: a control lying
            // outside its component's frame can still be hit.
            if (nested.BlocksInput && nested.Frame().Contains(localX, localY)) {
                blocked = true;
                return nullptr;
            }
        } else if (IsPressable(child.GetKind()) && child.Frame().Contains(localX, localY)) {
            return &child;
        }
    }
    return nullptr;
}

// The element must belong to a tree whose top is a Component, because the cast at the end is
// unchecked.
const Component& RootOf(const Element& element) noexcept {
    const Element* top = &element;
    while (top->Parent() != nullptr) top = top->Parent();
    return static_cast<const Component&>(*top);
}

GameObject& InstantiateWith(Ui* ui, Engine& engine, const std::string& name,
                            const std::vector<std::uint8_t>& bytes) {
    if (ui == nullptr) throw UiError("panel resource '" + name + "' needs a running UI toolkit");
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    PanelDocument document = ReadPanelResource(text, name);
    GameObject& object = engine.CreateObject(document.ObjectName);
    // A document without a panel still yields its object, just without a Panel component.
    if (document.Panel) object.AddComponent<Panel>(*ui, std::move(*document.Panel));
    return object;
}

}  // namespace

Ui::Ui(Engine& engine, UiOptions options) : _engine(engine) {
    if (currentUi != nullptr) throw UiError("a UI toolkit already runs in this process");
    const auto& settings = engine.Settings();
    if (const auto fonts = settings.find(FontsSetting); fonts != settings.end()) {
        _fonts.Load(fonts->dump(), "in the app's settings", engine.Paths().ResourcesPath);
    }
    _fonts.SetFallback([&engine](const std::string& name) -> std::optional<std::filesystem::path> {
        if (!engine.GetResources().Contains(name)) return std::nullopt;
        return engine.GetResources().Find(name);
    });
    _renderer = std::make_unique<Renderer>(
        std::move(options.Render), _fonts,
        [&engine](const std::string& name) { return engine.GetResources().ReadBytes(name); },
        [&engine](const std::string& text) { engine.GetLog().Warning(text); });
    // The function reads currentUi when it is called instead of capturing this, so after the
    // toolkit is destroyed a panel resource raises UiError rather than reaching a dead object.
    engine.GetResources().RegisterInstantiator(
        PanelExtension,
        [](Engine& owner, const std::string& name, const std::vector<std::uint8_t>& bytes) -> GameObject& {
            return InstantiateWith(currentUi, owner, name, bytes);
        });
    engine.AddSystem(FramePhase::PollInput, *this);
    engine.AddSystem(FramePhase::AdvanceTweens, *this);
    engine.AddSystem(FramePhase::Render, *this);
    // Set last, so a constructor that throws earlier leaves no toolkit marked as running.
    currentUi = this;
}

Ui::~Ui() {
    currentUi = nullptr;
    _engine.RemoveSystem(*this);
    Focus(nullptr);
    // Panels may outlive the toolkit, so their pointers back to it are cleared here.
    for (Panel* panel : _panels) panel->_ui = nullptr;
}

Ui& Ui::Current() {
    if (currentUi == nullptr) throw UiError("no UI toolkit is running");
    return *currentUi;
}

Ui* Ui::CurrentOrNull() noexcept { return currentUi; }

GameObject& Ui::Instantiate(const std::string& name) {
    const auto bytes = _engine.GetResources().ReadBytes(name);
    return InstantiateWith(this, _engine, name, bytes);
}

void Ui::Attach(Panel& panel) { _panels.push_back(&panel); }

void Ui::Detach(Panel& panel) noexcept {
    // The focused input lives in one panel's tree; comparing roots tells whether it is this one.
    // Without this step _focused would keep pointing into a tree that has left the toolkit.
    if (_focused != nullptr && &RootOf(*_focused) == &panel.Root()) Focus(nullptr);
    std::erase(_panels, &panel);
}

std::vector<Panel*> Ui::Panels() const {
    std::vector<Panel*> live;
    std::copy_if(_panels.begin(), _panels.end(), std::back_inserter(live),
                 [](Panel* panel) { return panel->IsLive(); });
    // Stable, so panels of equal order keep their attach order and the later one is on top: A, B,
    // C with orders 1, 0, 1 come out as B, A, C.
    std::stable_sort(live.begin(), live.end(), [](Panel* a, Panel* b) { return a->Order() < b->Order(); });
    return live;
}

std::vector<const Component*> Ui::LiveRoots() const {
    std::vector<const Component*> roots;
    for (Panel* panel : Panels()) roots.push_back(&panel->Root());
    return roots;
}

bool Ui::Click(int x, int y) {
    const auto panels = Panels();
    for (auto it = panels.rbegin(); it != panels.rend(); ++it) {
        const Component& root = (*it)->Root();
        if (!root.Visible()) continue;
        bool blocked = false;
        Element* target = FindTarget(root, x, y, blocked);
        // A blocked click stops before the lower panels, but leaves the loop like a plain miss:
        // the focus is cleared and the result is false.
        if (target == nullptr && (blocked || (root.BlocksInput && root.Frame().Contains(x, y)))) break;
        if (target == nullptr) continue;
        // Focus moves before any button handler runs, and a target that is not a text input clears
        // it.
        Focus(target->GetKind() == Kind::TextInput ? static_cast<TextInput*>(target) : nullptr);
        if (target->GetKind() == Kind::Button) static_cast<Button*>(target)->Click();
        if (target->GetKind() == Kind::DropDown) static_cast<DropDown*>(target)->SelectNext();
        return true;
    }
    Focus(nullptr);
    return false;
}

void Ui::Focus(TextInput* input) noexcept {
    if (_focused == input) return;
    if (_focused != nullptr) _focused->SetFocused(false);
    _focused = input;
    if (_focused != nullptr) _focused->SetFocused(true);
    // SDL's text input is switched only when there is a window; without one the focus still
    // decides where Type and Backspace go.
    if (!_renderer || !_renderer->HasWindow()) return;
    if (_focused != nullptr) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

void Ui::Type(const std::string& text) {
    if (_focused != nullptr) _focused->Type(text);
}

void Ui::Backspace() {
    if (_focused != nullptr) _focused->Backspace();
}

void Ui::AdvanceTweens() {
    // Read once, so that all panels advance to the same instant.
    const TimeSpan now = _engine.Time();
    for (Panel* panel : Panels()) panel->Root().AdvanceTo(now);
}

void Ui::Render() {
    // Without a window nothing is drawn per frame; a pending screenshot does its own drawing
    // through SavePng.
    if (_renderer->HasWindow()) _renderer->Draw(LiveRoots());
    // The request is cleared before saving, so a save that throws is not repeated on the next
    // frame.
    if (_screenshot) SaveScreenshot(*std::exchange(_screenshot, std::nullopt));
}

PixelImage Ui::Capture() { return _renderer->Capture(LiveRoots()); }

void Ui::SaveScreenshot(const std::filesystem::path& path) { _renderer->SavePng(LiveRoots(), path); }

void Ui::PollInput() {
    if (!_renderer->HasWindow()) return;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        // The try sits inside the loop, so events queued behind a failing one are still handled in
        // the same frame.
        try {
            if (event.type == SDL_QUIT) {
                _engine.Quit(0);
            } else if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT) {
                Click(event.button.x, event.button.y);
            } else if (event.type == SDL_TEXTINPUT) {
                Type(event.text.text);
            } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_BACKSPACE) {
                Backspace();
            }
        } catch (...) {
            // A failing click handler must not take the frame loop down with it.
            _engine.GetLog().Exception(std::current_exception());
        }
    }
}

void Ui::RunPhase(Engine& engine, FramePhase phase) {
    (void)engine;
    switch (phase) {
        case FramePhase::PollInput:
            PollInput();
            break;
        case FramePhase::AdvanceTweens:
            AdvanceTweens();
            break;
        case FramePhase::Render:
            Render();
            break;
        default:
            break;
    }
}

}  // namespace platform::ui
