/*
 * Runs coroutine handles on an asio thread pool, at once or after a delay. The shared pool is made
 * on first use, and its timers run on the same threads as posted work.
 */
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <memory>
#include <thread>

#include "platform/pool/PoolTask.h"

namespace platform::pool {

class ThreadPool::Context {
public:
    explicit Context(unsigned threadCount) : Threads(threadCount) {}
    asio::thread_pool Threads;
};

ThreadPool& ThreadPool::Shared() {
    // hardware_concurrency() may return 0 when the count is unknown; the minimum of two covers
    // that.
    static ThreadPool pool(std::max(2u, std::thread::hardware_concurrency()));
    return pool;
}

ThreadPool::ThreadPool(unsigned threadCount)
    : _threadCount(threadCount), _context(std::make_unique<Context>(threadCount)) {}

// join() blocks until posted handlers and pending timers have finished.
ThreadPool::~ThreadPool() { _context->Threads.join(); }

void ThreadPool::Post(std::coroutine_handle<> handle) {
    asio::post(_context->Threads, [handle] { handle.resume(); });
}

void ThreadPool::PostAfter(std::chrono::milliseconds delay, std::coroutine_handle<> handle) {
    auto timer = std::make_shared<asio::steady_timer>(_context->Threads, delay);
    // The timer keeps itself alive in its own handler until it has fired.
    timer->async_wait([timer, handle](const asio::error_code&) { handle.resume(); });
}

}  // namespace platform::pool
