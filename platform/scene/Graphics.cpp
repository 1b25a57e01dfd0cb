/*
 * Keeps the owner as a plain pointer, which it never deletes.
 */
#include "platform/scene/Graphics.h"

namespace platform::scene {

GraphicsHolder::GraphicsHolder(engine::GameObject* owner) : _owner(owner) {}

GraphicsHolder::~GraphicsHolder() = default;

}  // namespace platform::scene
