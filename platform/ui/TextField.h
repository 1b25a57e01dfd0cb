// TextField: an element that draws a text, optionally a template with variables.
//
// A template names variables as "{name}" (letters, digits, underscore). SetVar stages a value;
// nothing shows until FlushVars, which applies every staged value at once, so a text with
// several variables never shows a half-filled state. A placeholder without a value stays as
// written, so a missing value is visible rather than silently blank. Values are inserted as
// they are: a value that itself contains "{x}" is not expanded again.
//
// A field that is not a template (the status line) shows its text literally, braces included;
// SetVar makes a field a template.
#pragma once

#include <map>
#include <string>

#include "platform/ui/Element.h"

namespace platform::ui {

class TextField : public Element {
public:
    static constexpr Kind KindOf = Kind::TextField;

    TextField() noexcept : Element(Kind::TextField) {}

    // The text as set: the template of a template field.
    const std::string& Text() const noexcept { return _text; }
    void SetText(std::string text);
    // What the field draws: the text with the flushed variables filled in.
    const std::string& DisplayText() const noexcept { return _display; }

    bool IsTemplate() const noexcept { return _template; }
    void SetTemplate(bool isTemplate);
    void SetVar(const std::string& name, std::string value);
    // Shows every staged variable together.
    void FlushVars();

    TextStyle Style;

private:
    void Refresh();

    std::string _text;
    std::string _display;
    bool _template = false;
    std::map<std::string, std::string, std::less<>> _staged;
    std::map<std::string, std::string, std::less<>> _applied;
};

}  // namespace platform::ui
