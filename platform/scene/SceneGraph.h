// The scene graph: parent and child links between scene objects, placement, activity, cloning
// and the component lookups that walk the links; and the data-asset base type.
//
// A SceneNode component carries an object's place in the graph: its parent, its children, its
// local position and rotation and whether it is active. NodeOf(object) adds one on first use.
// An object whose node is destroyed leaves its parent; its children become roots.
//
// Clone(original, ...) makes a new object named after the original with " (Clone)", copies its
// node's placement and every component that is a CloneableComponent (others are not copied)
// and returns the clone (for a component type, the clone's component of that type). On failure
// (original none) it throws std::invalid_argument and creates nothing. The lookups search the
// object itself first, then its parents (InParent) or its children depth first (InChildren),
// and skip inactive objects unless asked to include them. Main thread only; the clones belong to
// the engine like any other object.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/Object.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/scene/Vectors.h"

namespace platform::scene {

using engine::Component;
using engine::GameObject;

class SceneNode final : public Component {
public:
    GameObject* Parent() const noexcept { return _parent; }
    const std::vector<GameObject*>& Children() const noexcept { return _children; }
    // Moves the object under `parent` (none: to the roots). Throws std::invalid_argument when
    // `parent` is the object itself or lies below it.
    void SetParent(GameObject* parent);

    Float3 LocalPosition;
    Rotation LocalRotation = Rotation::Identity();
    bool IsActive = true;
    Float3 WorldPosition() const noexcept;

    void OnDestroy() override;

private:
    GameObject* _parent = nullptr;
    std::vector<GameObject*> _children;
};

// The object's node, made on first use.
SceneNode& NodeOf(GameObject& object);
const SceneNode* FindNode(const GameObject& object) noexcept;

// A component that knows how to copy itself onto a clone of its object.
class CloneableComponent : public Component {
public:
    virtual void CloneTo(GameObject& target) const = 0;
};

namespace detail {
GameObject& CloneObject(const GameObject& original, GameObject* parent, bool keepWorldPosition,
                        const Float3* position, const Rotation* rotation);
template <typename T>
T& CloneAs(const T* original, GameObject* parent, bool keepWorldPosition, const Float3* position,
           const Rotation* rotation) {
    if (!original) throw std::invalid_argument("the object to clone is none");
    if constexpr (std::is_same_v<T, GameObject>) {
        return CloneObject(*original, parent, keepWorldPosition, position, rotation);
    } else {
        GameObject& clone = CloneObject(original->Object(), parent, keepWorldPosition, position, rotation);
        T* component = clone.GetComponent<T>();
        if (!component) throw std::invalid_argument("the component to clone cannot be copied");
        return *component;
    }
}
}  // namespace detail

template <typename T>
T& Clone(const T* original) {
    return detail::CloneAs(original, nullptr, false, nullptr, nullptr);
}
template <typename T>
T& Clone(const T* original, GameObject* parent) {
    return detail::CloneAs(original, parent, false, nullptr, nullptr);
}
template <typename T>
T& Clone(const T* original, GameObject* parent, bool keepWorldPosition) {
    return detail::CloneAs(original, parent, keepWorldPosition, nullptr, nullptr);
}
template <typename T>
T& Clone(const T* original, Float3 position, Rotation rotation) {
    return detail::CloneAs(original, nullptr, false, &position, &rotation);
}
template <typename T>
T& Clone(const T* original, Float3 position, Rotation rotation, GameObject* parent) {
    return detail::CloneAs(original, parent, false, &position, &rotation);
}

namespace detail {
bool IsActive(const GameObject& object) noexcept;
template <typename T>
void CollectInChildren(const GameObject& object, bool includeInactive, std::vector<T*>& found,
                       bool firstOnly) {
    if (!includeInactive && !IsActive(object)) return;
    for (const auto& component : object.Components()) {
        if (auto* typed = dynamic_cast<T*>(component.get())) {
            found.push_back(typed);
            if (firstOnly) return;
        }
    }
    if (const SceneNode* node = FindNode(object)) {
        for (GameObject* child : node->Children()) {
            CollectInChildren(*child, includeInactive, found, firstOnly);
            if (firstOnly && !found.empty()) return;
        }
    }
}
}  // namespace detail

template <typename T>
T* GetComponent(const GameObject& object) noexcept {
    return object.GetComponent<T>();
}
template <typename T>
T* GetComponentInParent(const GameObject& object) noexcept {
    for (const GameObject* at = &object; at; at = FindNode(*at) ? FindNode(*at)->Parent() : nullptr)
        if (detail::IsActive(*at))
            if (T* found = at->GetComponent<T>()) return found;
    return nullptr;
}
template <typename T>
T* GetComponentInChildren(const GameObject& object) {
    std::vector<T*> found;
    detail::CollectInChildren(object, false, found, true);
    return found.empty() ? nullptr : found.front();
}
template <typename T>
std::vector<T*> GetComponentsInChildren(const GameObject& object, bool includeInactive = false) {
    std::vector<T*> found;
    detail::CollectInChildren(object, includeInactive, found, false);
    return found;
}

// An asset made of data only, made by code rather than loaded.
class DataAsset : public core::Object {
public:
    std::string Name;
};

template <typename T>
core::Ref<T> CreateDataAsset() {
    static_assert(std::is_base_of_v<DataAsset, T>, "data assets derive from DataAsset");
    return core::MakeRef<T>();
}

}  // namespace platform::scene
