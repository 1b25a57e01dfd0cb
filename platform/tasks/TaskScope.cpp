#include "platform/tasks/TaskScope.h"

namespace platform::tasks {

void ScopedFrame::AttachTo(TaskScope& scope) noexcept {
    _scope = &scope;
    _previous = nullptr;
    _next = scope._first;
    if (_next) _next->_previous = this;
    scope._first = this;
}

void ScopedFrame::DetachFromScope() noexcept {
    if (!_scope) return;
    if (_previous) _previous->_next = _next;
    else _scope->_first = _next;
    if (_next) _next->_previous = _previous;
    _scope = nullptr;
    _previous = _next = nullptr;
}

void TaskScope::AbandonAll() noexcept {
    // Destroying one frame may finish or abandon others (a parent's frame owns its children's
    // tasks), so take the first one afresh each time.
    while (_first) {
        ScopedFrame* frame = _first;
        frame->DetachFromScope();
        frame->DestroyFrame();
    }
}

}  // namespace platform::tasks
