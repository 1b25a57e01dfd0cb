#include "launcher/CacheWrites.h"

#include <exception>
#include <string>
#include <system_error>

namespace game::launcher {

CacheWrites::~CacheWrites() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
    if (_thread.joinable()) _thread.join();
}

void CacheWrites::Add(std::function<void()> write) {
    {
        std::lock_guard lock(_mutex);
        if (!_thread.joinable()) {
            try {
                _thread = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                // Without a thread the write costs the launch its time, never the cache.
            }
        }
        if (_thread.joinable()) {
            _pending.push_back(std::move(write));
            _changed.notify_all();
            return;
        }
    }
    RunOne(write);
}

void CacheWrites::Finish() {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _pending.empty() && !_writing; });
}

void CacheWrites::Run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        _changed.wait(lock, [this] { return !_pending.empty() || _stopping; });
        // Stopping still runs what is queued: the destructor finishes.
        if (_pending.empty()) return;
        auto write = std::move(_pending.front());
        _pending.pop_front();
        _writing = true;
        lock.unlock();
        RunOne(write);
        write = nullptr;
        lock.lock();
        _writing = false;
        _changed.notify_all();
    }
}

void CacheWrites::RunOne(const std::function<void()>& write) noexcept {
    try {
        write();
    } catch (const std::exception& e) {
        _log.Warning(std::string("a cache write failed: ") + e.what());
    } catch (...) {
        _log.Warning("a cache write failed");
    }
}

}  // namespace game::launcher
