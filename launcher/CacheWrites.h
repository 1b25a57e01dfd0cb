// CacheWrites: the sandbox writes of one launch that nothing waits for, run in order on one
// thread of their own so that their fsyncs and renames never stand between verified bytes and
// the code they become.
//
// Only writes whose bytes are verified already and held by the write itself go here: a cache file
// made from a download whose digest matched. Each write is whole on its own (a temporary file,
// written, synced, renamed, the folder synced), so a process that dies with writes pending leaves
// the old file or the new one under a trusted name, never a torn one, and the next launch
// verifies what it finds anyway. A write reports its own failure (one warning, as the cache does
// on the launch's thread); what escapes it anyway is logged here, once, and the writes after it
// still run.
//
// The thread starts with the first write, so a launch that writes nothing starts none. Finish
// waits for every write added so far; the destructor finishes. Add and Finish are for the
// launch's thread; the log must be thread safe and outlive this.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/engine/Log.h"

namespace game::launcher {

class CacheWrites {
public:
    explicit CacheWrites(platform::engine::Log& log) : _log(log) {}
    CacheWrites(const CacheWrites&) = delete;
    CacheWrites& operator=(const CacheWrites&) = delete;
    ~CacheWrites();

    // Queues `write` behind the writes added before it. When the thread cannot be started, runs
    // `write` at once on the calling thread instead.
    void Add(std::function<void()> write);
    // Returns once every write added so far has ended, successful or not.
    void Finish();

private:
    void Run();
    void RunOne(const std::function<void()>& write) noexcept;

    platform::engine::Log& _log;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<std::function<void()>> _pending;
    bool _writing = false;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace game::launcher
