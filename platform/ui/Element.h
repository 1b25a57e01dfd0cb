// Element: one node of the UI toolkit's retained tree, and the kinds a node can be.
//
// A panel is a tree of elements. Every element has a kind fixed at construction, a frame (its
// rectangle in its parent's coordinates), its own visibility and a parent. Only a Component (the
// nested kind) has children; they are addressed by their 0-based index in its child list. The
// name an element carries from its resource appears in error messages only: code never looks
// children up by name.
//
// Kind checks: `element.As<Button>()` returns the element as that kind, or throws UiError naming
// the element, its index, its parent and both kinds. Code that binds controls does this once and
// keeps the typed reference.
//
// Ownership: a parent owns its children (unique_ptr); an element lives exactly as long as the
// tree it belongs to. Main thread only, like everything in the toolkit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::ui {

enum class Kind { Image, TextField, ProgressBar, Group, DropDown, TextInput, Button, Component };

// The kind as the toolkit names it in messages ("image loader", "text field", ...).
const char* KindName(Kind kind) noexcept;

struct Rect {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;

    bool Contains(int x, int y) const noexcept { return x >= X && y >= Y && x < X + Width && y < Y + Height; }
};

struct Color {
    std::uint8_t R = 0;
    std::uint8_t G = 0;
    std::uint8_t B = 0;
    std::uint8_t A = 0;

    bool IsVisible() const noexcept { return A != 0; }
    friend bool operator==(const Color&, const Color&) = default;
};

enum class Align { Left, Center, Right };

// How a kind with text draws it. An empty Font means the toolkit's default font (UiConfig).
struct TextStyle {
    std::string Font;
    int Size = 20;
    Color Ink{255, 255, 255, 255};
    Align Alignment = Align::Left;
    // Breaks lines at the frame's width instead of drawing one line.
    bool Wrap = false;
};

// Frame time as the engine counts it: whole microseconds, so tweens end exactly.
using TimeSpan = std::chrono::microseconds;

class Component;

class Element {
public:
    virtual ~Element() = default;
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    Kind GetKind() const noexcept { return _kind; }
    const std::string& Name() const noexcept { return _name; }
    void SetName(std::string name) { _name = std::move(name); }

    // The rectangle in the parent's coordinates.
    const Rect& Frame() const noexcept { return _frame; }
    void SetFrame(Rect frame) noexcept { _frame = frame; }
    // The rectangle in the panel's coordinates (the parents' origins added).
    Rect PanelRect() const noexcept;

    bool Visible() const noexcept { return _visible; }
    void SetVisible(bool visible) noexcept { _visible = visible; }
    // Visible itself, every ancestor visible, and no hidden group of its parent lists it.
    bool IsShown() const noexcept;

    Component* Parent() const noexcept { return _parent; }
    // The index in the parent's child list (0 for a root).
    std::size_t Index() const noexcept { return _index; }

    // This element as kind T; throws UiError when it is another kind.
    template <typename T>
    T& As() {
        if (_kind != T::KindOf) ThrowKindMismatch(T::KindOf);
        return static_cast<T&>(*this);
    }

    // Moves timed animations to their state at `frameTime` (the engine's frame time now);
    // kinds without animations ignore it.
    virtual void AdvanceTo(TimeSpan frameTime) { (void)frameTime; }

    // "'btnRetry' (child 4 of 'retryPanel')": how messages name this element.
    std::string Describe() const;

protected:
    explicit Element(Kind kind) noexcept : _kind(kind) {}

private:
    friend class Component;
    [[noreturn]] void ThrowKindMismatch(Kind wanted) const;

    Kind _kind;
    std::string _name;
    Rect _frame;
    bool _visible = true;
    Component* _parent = nullptr;
    std::size_t _index = 0;
};

}  // namespace platform::ui
