/*
 * Maintains the links between scene objects and clones single objects. Each link is stored twice,
 * as the child's parent pointer and as an entry in the parent's child list, so SetParent and
 * OnDestroy update both sides. Cloning copies placement first, then links the parent, then copies
 * components.
 */
#include "platform/scene/SceneGraph.h"

#include <algorithm>
#include <stdexcept>

namespace platform::scene {

void SceneNode::SetParent(GameObject* parent) {
    // Climbs from the new parent to its root before any link changes, so a refused move leaves the
    // graph as it was.
    for (GameObject* at = parent; at; at = FindNode(*at) ? FindNode(*at)->Parent() : nullptr)
        if (at == &Object()) throw std::invalid_argument("an object cannot be placed below itself");
    if (_parent) {
        auto& siblings = NodeOf(*_parent)._children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), &Object()), siblings.end());
    }
    _parent = parent;
    if (parent) NodeOf(*parent)._children.push_back(&Object());
}

// Sums local positions up to the root; rotations of the ancestors do not enter into it.
Float3 SceneNode::WorldPosition() const noexcept {
    Float3 world = LocalPosition;
    for (const SceneNode* up = _parent ? FindNode(*_parent) : nullptr; up;
         up = up->_parent ? FindNode(*up->_parent) : nullptr) {
        world.X += up->LocalPosition.X;
        world.Y += up->LocalPosition.Y;
        world.Z += up->LocalPosition.Z;
    }
    return world;
}

void SceneNode::OnDestroy() {
    if (_parent) {
        // FindNode rather than NodeOf, so that destruction never adds a node to the parent.
        if (SceneNode* up = const_cast<SceneNode*>(FindNode(*_parent))) {
            auto& siblings = up->_children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), &Object()), siblings.end());
        }
    }
    for (GameObject* child : _children)
        if (SceneNode* node = const_cast<SceneNode*>(FindNode(*child))) node->_parent = nullptr;
    _children.clear();
    _parent = nullptr;
}

SceneNode& NodeOf(GameObject& object) {
    if (auto* node = object.GetComponent<SceneNode>()) return *node;
    return object.AddComponent<SceneNode>();
}

const SceneNode* FindNode(const GameObject& object) noexcept { return object.GetComponent<SceneNode>(); }

namespace detail {

// An object without a node counts as active; the flags of its ancestors are not consulted.
bool IsActive(const GameObject& object) noexcept {
    const SceneNode* node = FindNode(object);
    return !node || node->IsActive;
}

GameObject& CloneObject(const GameObject& original, GameObject* parent, bool keepWorldPosition,
                        const Float3* position, const Rotation* rotation) {
    GameObject& clone = original.GetEngine().CreateObject(original.Name() + " (Clone)");
    SceneNode& node = NodeOf(clone);
    if (const SceneNode* from = FindNode(original)) {
        node.LocalPosition = from->LocalPosition;
        node.LocalRotation = from->LocalRotation;
        node.IsActive = from->IsActive;
    }
    if (position) node.LocalPosition = *position;
    if (rotation) node.LocalRotation = *rotation;
    if (parent) {
        // The clone has no parent yet, so this equals its local position. With x = 3 and a parent
        // at x = 10, keeping it stores 3 - 10 = -7; otherwise 3 stays local and the clone lands at
        // 13.
        const Float3 world = node.WorldPosition();
        node.SetParent(parent);
        if (keepWorldPosition && !position) {
            const Float3 base = NodeOf(*parent).WorldPosition();
            node.LocalPosition = {world.X - base.X, world.Y - base.Y, world.Z - base.Z};
        }
    }
    for (const auto& component : original.Components())
        if (const auto* cloneable = dynamic_cast<const CloneableComponent*>(component.get()))
            cloneable->CloneTo(clone);
    return clone;
}

}  // namespace detail

}  // namespace platform::scene
