// The plain kinds of the toolkit: image loader, group, drop-down list and text input.
//
// They hold state that the game's code reads and sets; the toolkit draws them and, for the two
// input kinds, feeds them the player's clicks and typing.
// - Image: shows the picture at Url (a path relative to the app's resources folder), stretched
//   to its frame, over a fill colour. A picture that cannot be loaded leaves the fill.
// - Group: lists sibling indices in its parent's child list. Hiding a group hides its members
//   without changing their own visibility, so showing the group again restores them as they were.
// - DropDown: a list of items and the selected index (-1 for none); a press selects the next item.
// - TextInput: an editable one-line text with a prompt shown while it is empty and an optional
//   limit in characters (UTF-8 code points); a press focuses it for typing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/ui/Element.h"

namespace platform::ui {

class Image : public Element {
public:
    static constexpr Kind KindOf = Kind::Image;

    Image() noexcept : Element(Kind::Image) {}

    const std::string& Url() const noexcept { return _url; }
    void SetUrl(std::string url) { _url = std::move(url); }

    Color Fill;

private:
    std::string _url;
};

class Group : public Element {
public:
    static constexpr Kind KindOf = Kind::Group;

    Group() noexcept : Element(Kind::Group) {}

    // Sibling indices of the members; an index beyond the parent's list is never shown anyway.
    std::vector<std::size_t> Members;

    bool Contains(std::size_t siblingIndex) const noexcept;
};

class DropDown : public Element {
public:
    static constexpr Kind KindOf = Kind::DropDown;

    DropDown() noexcept : Element(Kind::DropDown) {}

    const std::vector<std::string>& Items() const noexcept { return _items; }
    // Replaces the items; the selection moves to the first item, or none for an empty list.
    void SetItems(std::vector<std::string> items);
    int SelectedIndex() const noexcept { return _selected; }
    // Throws UiError for an index outside -1 .. count-1.
    void SetSelectedIndex(int index);
    // The selected item, or the empty text when nothing is selected.
    const std::string& Text() const noexcept;
    // What a press does: the next item, wrapping after the last.
    void SelectNext() noexcept;

    TextStyle Style;
    Color Fill{255, 255, 255, 230};

private:
    std::vector<std::string> _items;
    int _selected = -1;
};

class TextInput : public Element {
public:
    static constexpr Kind KindOf = Kind::TextInput;

    TextInput() noexcept : Element(Kind::TextInput) {}

    const std::string& Text() const noexcept { return _text; }
    // Sets the text, cut to MaxLength characters when there is a limit.
    void SetText(std::string text);
    // Appends typed UTF-8 text as far as the limit allows.
    void Type(const std::string& typed);
    // Removes the last character (not the last byte).
    void Backspace();

    bool Focused() const noexcept { return _focused; }
    void SetFocused(bool focused) noexcept { _focused = focused; }

    std::string Prompt;
    // 0 for no limit.
    std::size_t MaxLength = 0;
    TextStyle Style;
    Color Fill{255, 255, 255, 230};

private:
    std::string _text;
    bool _focused = false;
};

}  // namespace platform::ui
