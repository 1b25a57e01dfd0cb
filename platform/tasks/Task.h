// Task<T>: an eager, awaitable coroutine task that continues its awaiter on the frame loop.
//
// Eager: calling a coroutine that returns Task runs its body at once, synchronously, up to its
// first real suspension (a pending delay, request or completion source), then returns the task.
// So the boot can start a chain of work that has its first request on the way when the start
// hook returns.
//
// Ownership: a Task owns its coroutine frame (move-only). Destroying a Task whose coroutine is
// still suspended destroys the frame: the work is abandoned, nothing after the suspension runs,
// and the awaitables it was waiting on forget it (they hold no pointer into a dead frame).
//
// Results and failures: `co_await task` yields the value, or rethrows the exception the body
// let escape. A task started with Forget() (or TaskScope::Start) has no awaiter: an escaping
// failure goes to the scheduler's unobserved-failure handler, which the engine writes to its log.
//
// Main thread only.
#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

#include "platform/tasks/TaskScope.h"

namespace platform::tasks {

template <typename T>
class Task;

namespace detail {

class PromiseBase : public ScopedFrame {
public:
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept {
            return handle.promise().Finish(handle);
        }
        void await_resume() const noexcept {}
    };

    std::suspend_never initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { _failure = std::current_exception(); }

    void SetContinuation(std::coroutine_handle<> continuation) noexcept { _continuation = continuation; }
    void RethrowIfFailed() const {
        if (_failure) std::rethrow_exception(_failure);
    }
    std::exception_ptr Failure() const noexcept { return _failure; }

    // Detaches the frame: when it finishes it reports its failure and destroys itself.
    void Detach(TaskScope& scope) noexcept { AttachTo(scope); }

    std::coroutine_handle<> Finish(std::coroutine_handle<> self) noexcept {
        if (IsScoped()) {
            if (_failure) ReportUnobservedFailure(_failure);
            DetachFromScope();
            self.destroy();
            return std::noop_coroutine();
        }
        if (_continuation) return _continuation;
        return std::noop_coroutine();
    }

private:
    std::coroutine_handle<> _continuation;
    std::exception_ptr _failure;
};

template <typename T>
class Promise : public PromiseBase {
public:
    Task<T> get_return_object() noexcept;
    template <typename U>
    void return_value(U&& value) {
        _value.emplace(std::forward<U>(value));
    }
    T TakeResult() {
        RethrowIfFailed();
        return std::move(*_value);
    }

private:
    void DestroyFrame() noexcept override { std::coroutine_handle<Promise>::from_promise(*this).destroy(); }

    std::optional<T> _value;
};

template <>
class Promise<void> : public PromiseBase {
public:
    Task<void> get_return_object() noexcept;
    void return_void() const noexcept {}
    void TakeResult() const { RethrowIfFailed(); }

private:
    void DestroyFrame() noexcept override { std::coroutine_handle<Promise>::from_promise(*this).destroy(); }
};

}  // namespace detail

template <typename T = void>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() noexcept = default;
    explicit Task(Handle handle) noexcept : _handle(handle) {}
    Task(Task&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Reset();
            _handle = std::exchange(other._handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Reset(); }

    bool IsValid() const noexcept { return static_cast<bool>(_handle); }
    bool IsDone() const noexcept { return !_handle || _handle.done(); }
    // True when the task finished by letting a failure escape.
    bool IsFaulted() const noexcept { return _handle && _handle.done() && _handle.promise().Failure(); }

    bool await_ready() const noexcept { return IsDone(); }
    void await_suspend(std::coroutine_handle<> awaiter) noexcept { _handle.promise().SetContinuation(awaiter); }
    T await_resume() { return _handle.promise().TakeResult(); }

    // Lets the task run on without an awaiter, owned by the current scheduler's root scope.
    void Forget() &&;
    // Lets the task run on owned by `scope`: when the scope ends first, the task is abandoned.
    void StartIn(TaskScope& scope) &&;

private:
    void Reset() noexcept {
        if (_handle) std::exchange(_handle, {}).destroy();
    }

    Handle _handle;
};

namespace detail {

template <typename T>
Task<T> Promise<T>::get_return_object() noexcept {
    return Task<T>{std::coroutine_handle<Promise<T>>::from_promise(*this)};
}

inline Task<void> Promise<void>::get_return_object() noexcept {
    return Task<void>{std::coroutine_handle<Promise<void>>::from_promise(*this)};
}

}  // namespace detail

template <typename T>
void Task<T>::StartIn(TaskScope& scope) && {
    auto handle = std::exchange(_handle, {});
    if (!handle) return;
    if (handle.done()) {
        if (auto failure = handle.promise().Failure()) ReportUnobservedFailure(failure);
        handle.destroy();
        return;
    }
    handle.promise().Detach(scope);
}

template <typename T>
void Task<T>::Forget() && {
    if (auto* scheduler = FrameScheduler::Current()) {
        std::move(*this).StartIn(scheduler->RootScope());
        return;
    }
    // Without a frame loop there is nothing to own the frame; a finished task is reported and
    // released, a pending one is kept alive by the process (tools without an engine only).
    auto handle = std::exchange(_handle, {});
    if (handle && handle.done()) {
        if (auto failure = handle.promise().Failure()) ReportUnobservedFailure(failure);
        handle.destroy();
    }
}

}  // namespace platform::tasks
