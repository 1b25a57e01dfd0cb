// Component: the nested kind of element, a node with a child list (a panel's root, a panel
// inside a panel such as a retry or privacy panel).
//
// Children are addressed by their 0-based index. Child(index) beyond the list throws UiError
// naming the component and the length of its list; ChildAs<T>(index) adds the kind check of
// Element::As. A component draws an optional background fill under its children; when it
// blocks input, a click inside it that hits none of its controls stops there instead of
// reaching controls underneath.
//
// The component owns its children; Add takes ownership and fixes the child's parent and index.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Element.h"

namespace platform::ui {

class Component : public Element {
public:
    static constexpr Kind KindOf = Kind::Component;

    Component() noexcept : Element(Kind::Component) {}

    std::size_t ChildCount() const noexcept { return _children.size(); }
    // The child at `index`; throws UiError when the index is beyond the child list.
    Element& Child(std::size_t index) const;
    template <typename T>
    T& ChildAs(std::size_t index) const {
        return Child(index).As<T>();
    }
    // Appends `child` at the end of the list and returns it.
    Element& Add(std::unique_ptr<Element> child);

    const std::vector<std::unique_ptr<Element>>& Children() const noexcept { return _children; }
    // True when the child is visible itself and no hidden group of this component lists it.
    bool IsChildShown(std::size_t index) const noexcept;

    Color Background;
    bool BlocksInput = false;

    void AdvanceTo(TimeSpan frameTime) override;

private:
    std::vector<std::unique_ptr<Element>> _children;
};

}  // namespace platform::ui
