// ChunkDecodePool: decodes chunks on a few threads of its own while their reader walks on, for
// streams whose chunks land in memory that is already there (a module image's room).
//
// The owner hands over chunks one at a time with Decode, each with the memory it decodes into
// and what to do once it is done with the chunk's payload; the pool decodes them in any order,
// at most Workers() at once. Wait returns once every chunk handed over is decoded and rethrows
// the failure of the earliest failing one (in hand-over order), so that a stream fails with the
// failure a one-at-a-time decode would have met first. The payload and the target must stay as
// they are until the chunk's `done` has run. The first chunk handed over is decoded on the
// caller's thread before Decode returns, and so is every chunk of a pool without threads (no
// workers asked for, or none could be started); `done` then runs there too, else on a pool
// thread, after a failing decode as well.
//
// One owner calls Decode and Wait, from one thread. Destroying the pool waits for the chunks in
// hand and drops their failures.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "packages/ChunkParser.h"

namespace game::packages {

class ChunkDecodePool {
public:
    // `workers` threads at most, started as chunks come after the first; 0 decodes every chunk on
    // the caller's thread.
    explicit ChunkDecodePool(unsigned workers = DefaultWorkers());
    ~ChunkDecodePool();
    ChunkDecodePool(const ChunkDecodePool&) = delete;
    ChunkDecodePool& operator=(const ChunkDecodePool&) = delete;

    // Queues the decode of `chunk` into `target` (exactly its unpacked length, else
    // std::length_error at once, as DecodeChunk).
    void Decode(const Chunk& chunk, std::span<std::uint8_t> target, std::function<void()> done = {});
    // Waits for every chunk handed over; rethrows the earliest one's failure, once.
    void Wait();

    unsigned Workers() const noexcept { return _workers; }
    // One thread fewer than the cores (the reader keeps one busy), at most three.
    static unsigned DefaultWorkers() noexcept;

private:
    struct Job {
        game::packages::Chunk Piece;
        std::span<std::uint8_t> Target;
        std::function<void()> Done;
        std::uint64_t Sequence = 0;
    };

    void Run();
    void Record(std::uint64_t sequence, std::exception_ptr failure);

    const unsigned _workers;
    std::vector<std::thread> _threads;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<Job> _queue;
    std::uint64_t _handedOver = 0;
    std::uint64_t _finished = 0;
    bool _stopping = false;
    std::exception_ptr _failure;
    std::uint64_t _failureSequence = 0;
};

}  // namespace game::packages
