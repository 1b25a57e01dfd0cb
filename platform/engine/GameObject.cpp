#include "platform/engine/GameObject.h"

#include "platform/engine/Engine.h"

namespace platform::engine {

Engine& Component::GetEngine() const noexcept { return _object->GetEngine(); }

bool Component::HandleMessage(const std::string& method, const std::string& text) {
    const auto it = _handlers.find(method);
    if (it == _handlers.end()) return false;
    it->second(text);
    return true;
}

GameObject::~GameObject() {
    // Components go in reverse order of their addition, as their tasks may use earlier ones.
    while (!_components.empty()) _components.pop_back();
}

void GameObject::Attach(std::unique_ptr<Component> component) {
    component->_object = this;
    _components.push_back(std::move(component));
}

}  // namespace platform::engine
