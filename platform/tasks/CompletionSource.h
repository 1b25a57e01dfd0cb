// CompletionSource<T>: a one-shot completion, set by hand, awaited as a Task.
//
// The first SetResult or SetException completes it; later ones throw std::logic_error (the
// Try variants return false instead). Every task taken from it with Task() completes with the
// same outcome; awaiters resume in the frame loop's update step, never inside the call that
// completed the source, so a click handler that completes the retry signal returns before the
// launcher's next step runs. An awaiter whose coroutine is destroyed first is forgotten.
// Copies share the same completion. Main thread only.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "platform/tasks/FrameScheduler.h"
#include "platform/tasks/Task.h"

namespace platform::tasks {

namespace detail {

template <typename T>
struct CompletionState {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Value> Result;
    std::exception_ptr Failure;
    std::vector<WakeupPtr> Waiters;

    bool IsDone() const noexcept { return Result.has_value() || Failure; }
    void WakeAll() {
        auto waiters = std::move(Waiters);
        Waiters.clear();
        for (auto& wakeup : waiters) {
            if (auto* scheduler = FrameScheduler::Current()) {
                scheduler->Post(std::move(wakeup));
            } else if (auto handle = std::exchange(wakeup->Handle, {})) {
                handle.resume();
            }
        }
    }
};

template <typename T>
class CompletionAwaiter {
public:
    explicit CompletionAwaiter(std::shared_ptr<CompletionState<T>> state) : _state(std::move(state)) {}
    bool await_ready() const noexcept { return _state->IsDone(); }
    void await_suspend(std::coroutine_handle<> handle) { _state->Waiters.push_back(_registration.Arm(handle)); }
    T await_resume() const {
        if (_state->Failure) std::rethrow_exception(_state->Failure);
        if constexpr (!std::is_void_v<T>) return *_state->Result;
    }

private:
    std::shared_ptr<CompletionState<T>> _state;
    WakeupRegistration _registration;
};

}  // namespace detail

template <typename T = void>
class CompletionSource {
public:
    CompletionSource() : _state(std::make_shared<detail::CompletionState<T>>()) {}

    bool IsDone() const noexcept { return _state->IsDone(); }

    template <typename U = T>
        requires(!std::is_void_v<U>)
    bool TrySetResult(U value) {
        if (_state->IsDone()) return false;
        _state->Result.emplace(std::move(value));
        _state->WakeAll();
        return true;
    }
    bool TrySetResult()
        requires std::is_void_v<T>
    {
        if (_state->IsDone()) return false;
        _state->Result.emplace(true);
        _state->WakeAll();
        return true;
    }
    bool TrySetException(std::exception_ptr failure) {
        if (_state->IsDone()) return false;
        _state->Failure = std::move(failure);
        _state->WakeAll();
        return true;
    }

    template <typename U = T>
        requires(!std::is_void_v<U>)
    void SetResult(U value) {
        if (!TrySetResult(std::move(value))) throw std::logic_error("the completion source is already completed");
    }
    void SetResult()
        requires std::is_void_v<T>
    {
        if (!TrySetResult()) throw std::logic_error("the completion source is already completed");
    }
    void SetException(std::exception_ptr failure) {
        if (!TrySetException(std::move(failure))) throw std::logic_error("the completion source is already completed");
    }

    // A task that completes with this source's outcome.
    platform::tasks::Task<T> Task() const { return Wait(_state); }

private:
    static platform::tasks::Task<T> Wait(std::shared_ptr<detail::CompletionState<T>> state) {
        if constexpr (std::is_void_v<T>) {
            co_await detail::CompletionAwaiter<T>{std::move(state)};
        } else {
            co_return co_await detail::CompletionAwaiter<T>{std::move(state)};
        }
    }

    std::shared_ptr<detail::CompletionState<T>> _state;
};

}  // namespace platform::tasks
