// PoolTask<T>: a coroutine task for work on the process's thread pool, with timed delays.
//
// The pool is a fixed set of threads (an asio thread pool, with its timers for the delays) made
// on first use and joined when the process ends. A PoolTask is eager: calling its coroutine runs the body on
// the calling thread up to the first suspension; after `co_await SwitchToPool()` or `co_await PoolDelay(ms)`
// the body goes on on a pool thread. Awaiting a PoolTask resumes the awaiter on a pool thread too.
//
// Ownership: the coroutine frame frees itself when the body ends; a PoolTask shares only the
// outcome, so dropping one never cuts a running body short. Wait() and Result() block the
// calling thread until the body has ended: On success Result() yields the value; on failure both
// rethrow what escaped the body. Thread safe: the outcome may be read from any thread, by any
// number of copies.
#pragma once

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/tasks/FrameScheduler.h"

namespace platform::pool {

class ThreadPool {
public:
    // The process's pool: at least two threads, one per hardware thread beyond that.
    static ThreadPool& Shared();
    explicit ThreadPool(unsigned threadCount);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    unsigned ThreadCount() const noexcept { return _threadCount; }
    // Resumes `handle` on one of the pool's threads.
    void Post(std::coroutine_handle<> handle);
    // Resumes `handle` on one of the pool's threads once `delay` has passed.
    void PostAfter(std::chrono::milliseconds delay, std::coroutine_handle<> handle);

private:
    class Context;
    unsigned _threadCount;
    std::unique_ptr<Context> _context;
};

template <typename T = void>
class PoolTask;

namespace detail {

template <typename T>
class PoolState {
public:
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;

    void Complete(std::optional<Value> value, std::exception_ptr failure) {
        std::coroutine_handle<> continuation;
        {
            std::lock_guard lock(_mutex);
            _value = std::move(value);
            _failure = std::move(failure);
            _done = true;
            continuation = std::exchange(_continuation, {});
        }
        _changed.notify_all();
        if (continuation) ThreadPool::Shared().Post(continuation);
    }
    // False when the outcome is already there (the awaiter then goes on at once).
    bool Continue(std::coroutine_handle<> continuation) {
        std::lock_guard lock(_mutex);
        if (_done) return false;
        _continuation = continuation;
        return true;
    }
    bool IsDone() const {
        std::lock_guard lock(_mutex);
        return _done;
    }
    T Get() {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return _done; });
        if (_failure) std::rethrow_exception(_failure);
        if constexpr (!std::is_void_v<T>) return *_value;
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    bool _done = false;
    std::optional<Value> _value;
    std::exception_ptr _failure;
    std::coroutine_handle<> _continuation;
};

template <typename T>
class PoolPromiseBase {
public:
    PoolPromiseBase() : _state(std::make_shared<PoolState<T>>()) {}
    PoolTask<T> get_return_object() noexcept;
    std::suspend_never initial_suspend() const noexcept { return {}; }
    std::suspend_never final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { _state->Complete(std::nullopt, std::current_exception()); }

protected:
    std::shared_ptr<PoolState<T>> _state;
};

template <typename T>
class PoolPromise : public PoolPromiseBase<T> {
public:
    template <typename U>
    void return_value(U&& value) {
        this->_state->Complete(T(std::forward<U>(value)), nullptr);
    }
};

template <>
class PoolPromise<void> : public PoolPromiseBase<void> {
public:
    void return_void() { _state->Complete(true, nullptr); }
};

}  // namespace detail

template <typename T>
class [[nodiscard]] PoolTask {
public:
    using promise_type = detail::PoolPromise<T>;

    // The zero task: counts as ended, with the zero result.
    PoolTask() noexcept {}
    explicit PoolTask(std::shared_ptr<detail::PoolState<T>> state) noexcept : _state(std::move(state)) {}

    bool IsValid() const noexcept { return static_cast<bool>(_state); }
    // A zero task counts as ended.
    bool IsCompleted() const { return !_state || _state->IsDone(); }
    void Wait() const {
        if (_state) _state->Get();
    }
    T Result() const {
        if (!_state) {
            if constexpr (std::is_void_v<T>)
                return;
            else
                return T{};
        }
        return _state->Get();
    }

    bool await_ready() const { return IsCompleted(); }
    bool await_suspend(std::coroutine_handle<> awaiter) { return _state->Continue(awaiter); }
    T await_resume() const { return Result(); }

private:
    std::shared_ptr<detail::PoolState<T>> _state;
};

template <typename T>
PoolTask<T> detail::PoolPromiseBase<T>::get_return_object() noexcept {
    return PoolTask<T>(_state);
}

// Goes on on a pool thread.
struct SwitchToPool {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const { ThreadPool::Shared().Post(handle); }
    void await_resume() const noexcept {}
};

// Goes on on a pool thread once `duration` of real time has passed.
class [[nodiscard]] PoolDelay {
public:
    explicit PoolDelay(std::chrono::milliseconds duration) noexcept : _duration(duration) {}
    explicit PoolDelay(std::int64_t milliseconds) noexcept : _duration(milliseconds) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        ThreadPool::Shared().PostAfter(_duration, handle);
    }
    void await_resume() const noexcept {}

private:
    std::chrono::milliseconds _duration;
};

// Starts `function` on a pool thread; the task ends when the task it returns has ended.
template <typename T, typename Function>
PoolTask<T> RunOnPool(Function function) {
    co_await SwitchToPool{};
    if constexpr (std::is_void_v<T>) {
        co_await function();
    } else {
        co_return co_await function();
    }
}

// An asynchronous routine that yields no task: started and never awaited. A failure that
// escapes its body goes to the unobserved-failure handler of the thread it ends on.
struct AsyncRoutine {
    struct promise_type {
        AsyncRoutine get_return_object() const noexcept { return {}; }
        std::suspend_never initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept {
            tasks::ReportUnobservedFailure(std::current_exception());
        }
    };
};

}  // namespace platform::pool
