// TaskScope: the owner of fire-and-forget tasks.
//
// A task started in a scope runs on by itself; when it finishes, it reports an escaping failure
// to the unobserved-failure handler and releases its frame. When the scope ends while tasks are
// still suspended (a component destroyed while its task waits on a delay or a request), their
// frames are destroyed there: the tasks are abandoned silently, nothing after their suspension
// point runs, and no failure is reported for them.
//
// Each scene component owns a scope for the tasks it starts; the frame scheduler owns the root
// scope for tasks without an owner. Main thread only.
#pragma once

#include "platform/tasks/FrameScheduler.h"

namespace platform::tasks {

class TaskScope;

// A coroutine frame that a scope can own (the promise base of Task).
class ScopedFrame {
public:
    ScopedFrame() = default;
    ScopedFrame(const ScopedFrame&) = delete;
    ScopedFrame& operator=(const ScopedFrame&) = delete;

protected:
    ~ScopedFrame() = default;
    bool IsScoped() const noexcept { return _scope != nullptr; }
    void AttachTo(TaskScope& scope) noexcept;
    void DetachFromScope() noexcept;

private:
    friend class TaskScope;
    virtual void DestroyFrame() noexcept = 0;

    TaskScope* _scope = nullptr;
    ScopedFrame* _previous = nullptr;
    ScopedFrame* _next = nullptr;
};

class TaskScope {
public:
    TaskScope() = default;
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;
    // Abandons every task still pending in the scope.
    ~TaskScope() { AbandonAll(); }

    void AbandonAll() noexcept;
    bool IsEmpty() const noexcept { return _first == nullptr; }

private:
    friend class ScopedFrame;
    ScopedFrame* _first = nullptr;
};

}  // namespace platform::tasks
