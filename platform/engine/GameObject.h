// GameObject: a named scene object carrying components.
//
// Made and owned by the Engine (CreateObject); callers hold references that stay valid until
// the end of the frame in which the object is destroyed. Destroy is deferred: Engine::Destroy()
// marks the object, and the engine runs the components' OnDestroy and frees it in the destroy
// phase of that frame. Objects marked to be kept survive scene loads.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"

namespace platform::engine {

class Engine;

class GameObject {
public:
    GameObject(Engine& engine, std::string name) : _engine(engine), _name(std::move(name)) {}
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    const std::string& Name() const noexcept { return _name; }
    Engine& GetEngine() const noexcept { return _engine; }

    template <typename T, typename... Args>
    T& AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& added = *component;
        Attach(std::move(component));
        return added;
    }
    // The first component of type T (or derived from it), or null.
    template <typename T>
    T* GetComponent() const noexcept {
        for (const auto& component : _components)
            if (auto* typed = dynamic_cast<T*>(component.get())) return typed;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const noexcept { return _components; }

    void KeepAcrossSceneLoads() noexcept { _kept = true; }
    bool IsKeptAcrossSceneLoads() const noexcept { return _kept; }
    bool IsDestroyed() const noexcept { return _destroyed; }

private:
    friend class Engine;
    void Attach(std::unique_ptr<Component> component);

    Engine& _engine;
    std::string _name;
    std::vector<std::unique_ptr<Component>> _components;
    bool _kept = false;
    bool _destroyed = false;
};

}  // namespace platform::engine
