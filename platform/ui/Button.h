// Button: a clickable element with a title and exactly one click handler.
//
// SetClickHandler replaces whatever handler was set before (there is never a list of them), and
// an empty function removes it. Click() runs the handler as a press does: the toolkit's hit test
// (Ui::Click) calls it for the topmost shown button under the pointer, so a test that clicks a
// point goes the same way as the player's mouse. A failure the handler throws reaches the
// caller of Click.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/Element.h"

namespace platform::ui {

class Button : public Element {
public:
    static constexpr Kind KindOf = Kind::Button;

    Button() noexcept : Element(Kind::Button) {}

    const std::string& Title() const noexcept { return _title; }
    void SetTitle(std::string title) { _title = std::move(title); }

    void SetClickHandler(std::function<void()> handler) { _onClick = std::move(handler); }
    bool HasClickHandler() const noexcept { return static_cast<bool>(_onClick); }
    // Runs the click handler, if there is one.
    void Click();

    TextStyle Style;
    Color Fill{70, 110, 200, 255};
    // An image drawn over the fill (a resource path), or empty.
    std::string Icon;

private:
    std::string _title;
    std::function<void()> _onClick;
};

}  // namespace platform::ui
