// Task combinators beyond WhenAll and WhenAny: completed tasks, timeouts, external
// cancellation, shared (lazy) results, continuations, and the bridges between frame-loop tasks
// and pool tasks.
//
// Timeout(task, d) yields the task's outcome when it ends within d of frame time and fails with
// TimeoutError otherwise; TimeoutWithoutException(task, d) yields (true, zero) on a timeout
// and (false, result) otherwise. AttachExternalCancellation(task, token) fails with
// OperationCanceledError when the token is cancelled first. In each case the task that lost
// the race is abandoned with the combinator. AsyncLazy keeps one task's outcome for any number
// of awaiters. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Delegate.h"
#include "platform/tasks/Cancellation.h"
#include "platform/tasks/CompletionSource.h"
#include "platform/tasks/Delay.h"
#include "platform/tasks/Task.h"
#include "platform/tasks/WhenAll.h"

namespace platform::tasks {

class TimeoutError : public std::runtime_error {
public:
    TimeoutError() : std::runtime_error("the operation timed out") {}
};

template <typename T>
Task<T> FromResult(T value) {
    co_return value;
}
inline Task<void> CompletedTask() { co_return; }

namespace detail {

template <typename T>
using Slot = std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>;

template <typename T>
Task<void> Capture(Task<T>& task, Slot<T>& slot) {
    if constexpr (std::is_void_v<T>) {
        co_await task;
        slot.emplace(true);
    } else {
        slot.emplace(co_await task);
    }
}

inline Task<void> Elapse(FrameDuration duration) { co_await Delay(duration); }

inline Task<void> WaitForCancel(CancellationToken token) {
    CompletionSource<> cancelled;
    token.Register([cancelled]() mutable { cancelled.TrySetResult(); });
    co_await cancelled.Task();
}

// Runs `task` against `rival`; yields the task's outcome, or none when the rival ended first.
template <typename T>
Task<Slot<T>> Race(Task<T>& task, Task<void> rival) {
    Slot<T> slot;
    std::vector<Task<void>> racers;
    racers.push_back(Capture(task, slot));
    racers.push_back(std::move(rival));
    const std::size_t winner = co_await WhenAny(std::move(racers));
    if (winner != 0) slot.reset();
    co_return slot;
}

}  // namespace detail

template <typename T>
Task<T> Timeout(Task<T> task, FrameDuration timeout) {
    auto outcome = co_await detail::Race(task, detail::Elapse(timeout));
    if (!outcome) throw TimeoutError();
    if constexpr (!std::is_void_v<T>) co_return std::move(*outcome);
}

template <typename T>
Task<std::tuple<bool, T>> TimeoutWithoutException(Task<T> task, FrameDuration timeout) {
    auto outcome = co_await detail::Race(task, detail::Elapse(timeout));
    if (!outcome) co_return std::tuple<bool, T>{true, T{}};
    co_return std::tuple<bool, T>{false, std::move(*outcome)};
}

template <typename T>
Task<T> AttachExternalCancellation(Task<T> task, CancellationToken token) {
    if (!token.CanBeCanceled()) {
        if constexpr (std::is_void_v<T>)
            co_return co_await task;
        else
            co_return co_await task;
    }
    auto outcome = co_await detail::Race(task, detail::WaitForCancel(token));
    if (!outcome) throw OperationCanceledError();
    if constexpr (!std::is_void_v<T>) co_return std::move(*outcome);
}

// One task's outcome, shared: every Task() completes with it. Copies share the same outcome.
template <typename T>
class AsyncLazy {
    template <typename U>
    using FrameTask = platform::tasks::Task<U>;

public:
    explicit AsyncLazy(FrameTask<T> task) : _state(std::make_shared<State>()) {
        _state->Watcher = Watch(std::move(task), _state->Outcome);
    }
    FrameTask<T> Task() const { return _state->Outcome.Task(); }

private:
    struct State {
        CompletionSource<T> Outcome;
        FrameTask<void> Watcher;
    };
    static FrameTask<void> Watch(FrameTask<T> task, CompletionSource<T> outcome) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                outcome.TrySetResult();
            } else {
                outcome.TrySetResult(co_await task);
            }
        } catch (...) {
            outcome.TrySetException(std::current_exception());
        }
    }
    std::shared_ptr<State> _state;
};

template <typename T>
AsyncLazy(Task<T>) -> AsyncLazy<T>;

template <typename T>
Task<void> ContinueWith(Task<T> task, core::Delegate<Task<void>(T)> continuation) {
    co_await continuation(co_await task);
}
inline Task<void> ContinueWith(Task<void> task, core::Delegate<Task<void>()> continuation) {
    co_await task;
    co_await continuation();
}

}  // namespace platform::tasks
