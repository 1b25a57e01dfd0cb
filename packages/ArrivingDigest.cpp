/*
 * Hashes growing storage in step with its arrival, first on the owner's thread and later on a
 * worker. The two share a pair of counts under the mutex: the owner raises `_arrived`, the worker
 * raises `_hashed` towards it, and one condition variable signals both changes.
 */
#include "packages/ArrivingDigest.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace game::packages {

namespace {

// What the thread takes in at once: small enough that Take waits little for the last bytes.
constexpr std::size_t MostAtOnce = std::size_t{1} << 20;

}  // namespace

// Equal counts mean nothing is outstanding, so Take may follow at once.
ArrivingDigest::ArrivingDigest(Md5Accumulator md5, std::size_t hashed) noexcept
    : _md5(std::move(md5)), _arrived(hashed), _hashed(hashed) {}

ArrivingDigest::~ArrivingDigest() {
    if (!_thread.joinable()) return;
    {
        // Set under the lock, so the thread cannot miss it between its test and its sleep. It
        // finishes the piece in hand, at most 1 MiB, before the join returns.
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
    _thread.join();
}

void ArrivingDigest::Arrived(std::span<const std::uint8_t> arrived) {
    if (!_thread.joinable()) {
        if (arrived.size() > InlineBytes && !_threadRefused) {
            try {
                _thread = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                // Without a thread of its own the digest is computed here, as the bytes arrive.
                _threadRefused = true;
            }
        }
        if (!_thread.joinable()) {
            // No thread exists here, so no lock is needed; only the bytes past `_hashed` are new.
            _md5.Add(arrived.subspan(_hashed));
            _hashed = _arrived = arrived.size();
            return;
        }
    }
    {
        std::lock_guard lock(_mutex);
        _storage = arrived.data();
        _arrived = arrived.size();
    }
    _changed.notify_all();
}

Md5Accumulator ArrivingDigest::Take() {
    if (_thread.joinable()) {
        std::unique_lock lock(_mutex);
        // A failed thread never catches up, so the failure must end the wait too. The destructor
        // then joins it.
        _changed.wait(lock, [&] { return _hashed == _arrived || _failure; });
        if (_failure) std::rethrow_exception(_failure);
        _stopping = true;
        lock.unlock();
        _changed.notify_all();
        _thread.join();
    }
    return std::move(_md5);
}

void ArrivingDigest::Run() {
    std::unique_lock lock(_mutex);
    while (true) {
        _changed.wait(lock, [&] { return _stopping || _hashed < _arrived; });
        if (_stopping) return;
        // The lock is released while hashing, so Arrived is not held up. With 2.5 MiB outstanding
        // the loop takes 1, 1 and 0.5 MiB.
        const std::span<const std::uint8_t> next(_storage + _hashed,
                                                 std::min(MostAtOnce, _arrived - _hashed));
        lock.unlock();
        try {
            _md5.Add(next);
        } catch (...) {
            lock.lock();
            _failure = std::current_exception();
            _changed.notify_all();
            return;
        }
        lock.lock();
        _hashed += next.size();
        _changed.notify_all();
    }
}

}  // namespace game::packages
