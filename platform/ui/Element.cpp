/*
 * Implements the element tree: positions, visibility, error descriptions and a component's child
 * list. Position and visibility are not cached; they are worked out by walking the parent links on
 * each call. Component::Add sets those links and the indices, which IsShown and Describe then rely
 * on.
 */
#include "platform/ui/Element.h"

#include "platform/ui/Component.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiError.h"

namespace platform::ui {

namespace {

std::string Quoted(const std::string& name) { return name.empty() ? "(unnamed)" : "'" + name + "'"; }

}  // namespace

const char* KindName(Kind kind) noexcept {
    switch (kind) {
        case Kind::Image:
            return "image loader";
        case Kind::TextField:
            return "text field";
        case Kind::ProgressBar:
            return "progress bar";
        case Kind::Group:
            return "group";
        case Kind::DropDown:
            return "drop-down list";
        case Kind::TextInput:
            return "text input";
        case Kind::Button:
            return "button";
        case Kind::Component:
            return "component";
    }
    // Reached only for a value outside the enumerators.
    return "unknown kind";
}

Rect Element::PanelRect() const noexcept {
    Rect rect = _frame;
    // The root's own origin is added too. A child at X 5 in a component at X 10 under a root at X
    // 100 gives 115; width and height stay as they are.
    for (const Element* ancestor = _parent; ancestor != nullptr; ancestor = ancestor->_parent) {
        rect.X += ancestor->_frame.X;
        rect.Y += ancestor->_frame.Y;
    }
    return rect;
}

bool Element::IsShown() const noexcept {
    const Element* element = this;
    // Each step asks the parent, because a group that hides an element is its sibling and only the
    // parent can see both. The root has no parent, so its own flag decides at the end.
    for (; element->_parent != nullptr; element = element->_parent) {
        if (!element->_parent->IsChildShown(element->_index)) return false;
    }
    return element->_visible;
}

std::string Element::Describe() const {
    if (_parent == nullptr) return Quoted(_name);
    return Quoted(_name) + " (child " + std::to_string(_index) + " of " + Quoted(_parent->Name()) + ")";
}

void Element::ThrowKindMismatch(Kind wanted) const {
    throw UiError("UI element " + Describe() + " is a " + KindName(_kind) + ", not a " + KindName(wanted));
}

Element& Component::Child(std::size_t index) const {
    if (index >= _children.size()) {
        throw UiError("UI component " + Describe() + " has no child " + std::to_string(index) + ": it has " +
                      std::to_string(_children.size()) + " children");
    }
    return *_children[index];
}

// A group hides its members through its own visibility only, so groups listing groups cannot
// form a cycle that this check would follow.
bool Component::IsChildShown(std::size_t index) const noexcept {
    if (index >= _children.size() || !_children[index]->Visible()) return false;
    for (const auto& sibling : _children) {
        // Only hidden groups matter here: a visible group never overrides a member's own hidden
        // state, which was tested first.
        if (sibling->GetKind() != Kind::Group || sibling->Visible()) continue;
        if (static_cast<const Group&>(*sibling).Contains(index)) return false;
    }
    return true;
}

Element& Component::Add(std::unique_ptr<Element> child) {
    if (!child) throw UiError("UI component " + Describe() + " was given no child to add");
    child->_parent = this;
    // Read before the push, so the size equals the new child's position: the third child gets
    // index 2.
    child->_index = _children.size();
    _children.push_back(std::move(child));
    return *_children.back();
}

void Component::AdvanceTo(TimeSpan frameTime) {
    // Nested components override this as well, so one call on the root reaches the whole tree.
    for (const auto& child : _children) child->AdvanceTo(frameTime);
}

}  // namespace platform::ui
