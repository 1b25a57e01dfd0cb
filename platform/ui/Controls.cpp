/*
 * Implements the state changes behind presses and typing for buttons, groups, drop-down lists and
 * text inputs. Text limits count UTF-8 code points, so the text methods share helpers that turn a
 * character count into a byte length and never cut inside a character.
 */
#include "platform/ui/Controls.h"

#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/ui/UiError.h"

namespace platform::ui {

namespace {

// In UTF-8, each byte after the first of a character has the form 10xxxxxx.
bool IsContinuationByte(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t CodePoints(const std::string& text) noexcept {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuationByte(c); }));
}

// The byte length of the first `count` code points of `text`.
std::size_t PrefixBytes(const std::string& text, std::size_t count) noexcept {
    std::size_t bytes = 0;
    // The scan stops at the first byte of character number count, counting from 0. For "aéb" and 2
    // it skips one byte, then two, and returns 3; a shorter text gives its full size.
    for (std::size_t seen = 0; bytes < text.size(); ++bytes) {
        if (!IsContinuationByte(text[bytes]) && seen++ == count) break;
    }
    return bytes;
}

}  // namespace

void Button::Click() {
    // A handler may replace itself; run a copy so the running function is not destroyed.
    if (auto handler = _onClick) handler();
}

bool Group::Contains(std::size_t siblingIndex) const noexcept {
    return std::find(Members.begin(), Members.end(), siblingIndex) != Members.end();
}

void DropDown::SetItems(std::vector<std::string> items) {
    _items = std::move(items);
    _selected = _items.empty() ? -1 : 0;
}

void DropDown::SetSelectedIndex(int index) {
    if (index < -1 || index >= static_cast<int>(_items.size())) {
        throw UiError("drop-down list " + Describe() + " has no item " + std::to_string(index));
    }
    _selected = index;
}

const std::string& DropDown::Text() const noexcept {
    // Static, because the caller receives a reference that must outlive this call.
    static const std::string none;
    return _selected < 0 ? none : _items[static_cast<std::size_t>(_selected)];
}

void DropDown::SelectNext() noexcept {
    if (_items.empty()) return;
    // With three items, 2 wraps to 0; with no selection, -1 moves to 0.
    _selected = (_selected + 1) % static_cast<int>(_items.size());
}

void TextInput::SetText(std::string text) {
    if (MaxLength != 0) text.resize(PrefixBytes(text, MaxLength));
    _text = std::move(text);
}

void TextInput::Type(const std::string& typed) {
    if (MaxLength == 0) {
        _text += typed;
        return;
    }
    const std::size_t have = CodePoints(_text);
    if (have >= MaxLength) return;
    _text.append(typed, 0, PrefixBytes(typed, MaxLength - have));
}

void TextInput::Backspace() {
    if (_text.empty()) return;
    // Steps back over continuation bytes to the character's first byte, so a two-byte "é" is
    // removed whole.
    std::size_t end = _text.size() - 1;
    while (end > 0 && IsContinuationByte(_text[end])) --end;
    _text.resize(end);
}

}  // namespace platform::ui
