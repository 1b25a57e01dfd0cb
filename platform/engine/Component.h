// Component: a piece of behaviour attached to a scene object.
//
// The engine calls Start() once, on the main thread, in the frame-hooks phase of the first frame
// after the component was added, before its first Update(). OnDestroy() runs when its object is
// destroyed (at the end of the frame of the Destroy call). A failure escaping Start() or Update()
// is written to the engine's log as an exception; the component stays.
//
// Tasks a component starts with StartTask() are owned by it: when the component goes away while
// such a task waits, the task is abandoned (nothing after its wait runs). Message handlers are
// registered by method name; messages from the Java side reach them on the main thread.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/tasks/Task.h"
#include "platform/tasks/TaskScope.h"

namespace platform::engine {

class Engine;
class GameObject;

class Component {
public:
    using MessageHandler = std::function<void(const std::string& text)>;

    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    GameObject& Object() const noexcept { return *_object; }
    Engine& GetEngine() const noexcept;

    virtual void Start() {}
    virtual void Update() {}
    virtual void OnDestroy() {}

    // Runs `task` on without an awaiter, owned by this component.
    void StartTask(platform::tasks::Task<void> task) { std::move(task).StartIn(_tasks); }

    // Runs `handler` for messages naming `method`; a later registration replaces it.
    void RegisterMessageHandler(const std::string& method, MessageHandler handler) {
        _handlers[method] = std::move(handler);
    }
    // Returns false when this component has no handler for `method`.
    bool HandleMessage(const std::string& method, const std::string& text);

private:
    friend class GameObject;
    friend class Engine;

    GameObject* _object = nullptr;
    bool _started = false;
    std::map<std::string, MessageHandler> _handlers;
    platform::tasks::TaskScope _tasks;
};

}  // namespace platform::engine
