/*
 * Spreads chunk decoding over threads that are started on demand. Decode numbers each chunk and
 * either queues it or decodes it on the spot, and Run takes queued jobs in turn. The counts of
 * chunks handed over and finished, kept under the mutex, tell Wait and the destructor when nothing
 * is in flight.
 */
#include "packages/ChunkDecodePool.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace game::packages {

unsigned ChunkDecodePool::DefaultWorkers() noexcept {
    // An unknown core count is reported as 0 and read as one core, which gives no workers. Two
    // cores give 1, four or more give 3.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min(cores - 1, 3u);
}

ChunkDecodePool::ChunkDecodePool(unsigned workers) : _workers(workers) {}

ChunkDecodePool::~ChunkDecodePool() {
    {
        std::unique_lock lock(_mutex);
        // Waiting comes before stopping, so each payload and target is out of use once the
        // destructor returns.
        _changed.wait(lock, [&] { return _finished == _handedOver; });
        _stopping = true;
    }
    _changed.notify_all();
    for (auto& thread : _threads) thread.join();
}

void ChunkDecodePool::Decode(const Chunk& chunk, std::span<std::uint8_t> target, std::function<void()> done) {
    // Checked before the chunk is counted; a refused chunk that was counted would keep Wait
    // waiting forever.
    if (target.size() != chunk.UnpackedLength)
        throw std::length_error("the decode target is not the chunk's length");
    std::unique_lock lock(_mutex);
    // The first chunk is decoded here, so that a package of one chunk (most small modules) pays for
    // no thread; after it, a thread more only while every running one has work.
    const bool first = _handedOver == 0;
    // With two threads and one chunk unfinished no thread is added; with two unfinished a third
    // may start.
    if (!first && _threads.size() < _workers && _handedOver - _finished >= _threads.size()) {
        try {
            _threads.emplace_back([this] { Run(); });
        } catch (const std::system_error&) {
            // Fewer threads only make the decode slower; with none, each chunk is decoded here.
        }
    }
    const std::uint64_t sequence = _handedOver++;
    if (!_threads.empty()) {
        _queue.push_back(Job{chunk, target, std::move(done), sequence});
        lock.unlock();
        // One wake-up is enough: the owner is here and not in Wait, so only pool threads can be
        // sleeping.
        _changed.notify_one();
        return;
    }
    lock.unlock();
    std::exception_ptr failure;
    try {
        DecodeChunk(chunk, target);
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs unlocked and before the chunk counts as finished, so every `done` has returned when
    // Wait does.
    if (done) done();
    lock.lock();
    if (failure) Record(sequence, std::move(failure));
    ++_finished;
}

void ChunkDecodePool::Wait() {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [&] { return _finished == _handedOver; });
    // Taking the failure out leaves the pool usable, and a later Wait does not throw it again.
    if (_failure) std::rethrow_exception(std::exchange(_failure, nullptr));
}

void ChunkDecodePool::Record(std::uint64_t sequence, std::exception_ptr failure) {
    // Called with the lock held. If chunk 5 fails first and chunk 3 after it, 3 replaces it; a
    // later failure of 7 is dropped.
    if (!_failure || sequence < _failureSequence) {
        _failure = std::move(failure);
        _failureSequence = sequence;
    }
}

void ChunkDecodePool::Run() {
    std::unique_lock lock(_mutex);
    while (true) {
        _changed.wait(lock, [&] { return _stopping || !_queue.empty(); });
        // Stopping ends a thread only once the queue is empty.
        if (_queue.empty()) return;
        Job job = std::move(_queue.front());
        _queue.pop_front();
        lock.unlock();
        std::exception_ptr failure;
        try {
            DecodeChunk(job.Piece, job.Target);
        } catch (...) {
            failure = std::current_exception();
        }
        if (job.Done) job.Done();
        lock.lock();
        if (failure) Record(job.Sequence, std::move(failure));
        ++_finished;
        // The owner and idle threads sleep on the same variable, so waking just one might miss the
        // owner.
        _changed.notify_all();
    }
}

}  // namespace game::packages
