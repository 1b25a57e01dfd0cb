// WhenAll and WhenAny over frame-loop tasks.
//
// WhenAll waits for every task, then yields their results in order; when some failed, it
// rethrows the first failure in task order after all have finished. WhenAny completes when the
// first task finishes and yields its index (and its result); the tasks that have not finished
// by then are abandoned (destroyed) with the combinator's frame. Main thread only.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/tasks/CompletionSource.h"
#include "platform/tasks/Task.h"

namespace platform::tasks {

template <typename T>
Task<std::vector<T>> WhenAll(std::vector<Task<T>> tasks) {
    std::vector<T> results;
    results.reserve(tasks.size());
    std::exception_ptr firstFailure;
    for (auto& task : tasks) {
        try {
            results.push_back(co_await task);
        } catch (...) {
            if (!firstFailure) firstFailure = std::current_exception();
        }
    }
    if (firstFailure) std::rethrow_exception(firstFailure);
    co_return results;
}

inline Task<void> WhenAll(std::vector<Task<void>> tasks) {
    std::exception_ptr firstFailure;
    for (auto& task : tasks) {
        try {
            co_await task;
        } catch (...) {
            if (!firstFailure) firstFailure = std::current_exception();
        }
    }
    if (firstFailure) std::rethrow_exception(firstFailure);
}

namespace detail {

template <typename T>
Task<void> SignalWhenDone(Task<T>& task, CompletionSource<std::size_t> winner, std::size_t index) {
    try {
        co_await task;
    } catch (...) {
        // The winner's failure is rethrown by the combinator when it reads the result.
    }
    winner.TrySetResult(index);
}

template <typename T>
Task<std::size_t> FirstDone(std::vector<Task<T>>& tasks) {
    if (tasks.empty()) throw std::invalid_argument("WhenAny needs at least one task");
    CompletionSource<std::size_t> winner;
    std::vector<Task<void>> watchers;
    watchers.reserve(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) watchers.push_back(SignalWhenDone(tasks[i], winner, i));
    co_return co_await winner.Task();
}

}  // namespace detail

template <typename T>
Task<std::pair<std::size_t, T>> WhenAny(std::vector<Task<T>> tasks) {
    const std::size_t index = co_await detail::FirstDone(tasks);
    Task<T>& winner = tasks[index];
    T result = co_await winner;
    co_return std::pair<std::size_t, T>{index, std::move(result)};
}

inline Task<std::size_t> WhenAny(std::vector<Task<void>> tasks) {
    const std::size_t index = co_await detail::FirstDone(tasks);
    Task<void>& winner = tasks[index];
    co_await winner;
    co_return index;
}

}  // namespace platform::tasks
