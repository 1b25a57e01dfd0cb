#include "packages/StagedDigest.h"

#include <stdexcept>

namespace game::packages {

StagedDigest::StagedDigest() = default;

StagedDigest::~StagedDigest() {
    if (!_thread.joinable()) return;
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
    _thread.join();
}

std::span<std::uint8_t> StagedDigest::Stage(std::size_t length) {
    std::unique_lock lock(_mutex);
    // The slot last held the piece RingSlots before this one; the thread must be done with it,
    // and so must a decode that holds it, even after the digest failed.
    Slot& slot = _slots[_staged % RingSlots];
    _changed.wait(lock, [&] { return (_hashed + RingSlots > _staged || _failure) && !slot.Held; });
    lock.unlock();
    if (slot.Capacity < length) {
        slot.Bytes.reset();
        slot.Capacity = 0;
        slot.Bytes = std::make_unique_for_overwrite<std::uint8_t[]>(length);
        slot.Capacity = length;
    }
    slot.Length = length;
    return {slot.Bytes.get(), length};
}

void StagedDigest::Digest() {
    const Slot& slot = _slots[_staged % RingSlots];
    // After a failure on this thread no thread starts: Finish reports the failure.
    if (!_thread.joinable() && (_failure || _inlineBytes + slot.Length <= InlineBytes)) {
        _inlineBytes += slot.Length;
        DigestInline(slot);
        return;
    }
    if (!_thread.joinable()) _thread = std::thread([this] { Run(); });
    {
        std::lock_guard lock(_mutex);
        ++_staged;
    }
    _changed.notify_all();
}

void StagedDigest::DigestInline(const Slot& slot) {
    // No other thread runs yet, so the counters need no lock; a failure waits for Finish, as the
    // thread's would.
    ++_staged;
    if (_failure) return;
    try {
        _md5.Add({slot.Bytes.get(), slot.Length});
        ++_hashed;
    } catch (...) {
        _failure = std::current_exception();
    }
}

std::size_t StagedDigest::Hold() {
    std::lock_guard lock(_mutex);
    if (_staged == 0) throw std::logic_error("no piece to hold");
    const std::size_t ticket = (_staged - 1) % RingSlots;
    _slots[ticket].Held = true;
    return ticket;
}

void StagedDigest::Release(std::size_t ticket) {
    {
        std::lock_guard lock(_mutex);
        _slots[ticket].Held = false;
    }
    _changed.notify_all();
}

std::array<std::uint8_t, Md5Length> StagedDigest::Finish() {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [&] { return _hashed == _staged || _failure; });
    if (_failure) std::rethrow_exception(_failure);
    // The thread waits for more and touches the digest no longer.
    return _md5.Finish();
}

void StagedDigest::Run() {
    std::unique_lock lock(_mutex);
    while (true) {
        _changed.wait(lock, [&] { return _stopping || _hashed < _staged; });
        if (_stopping) return;
        const Slot& slot = _slots[_hashed % RingSlots];
        lock.unlock();
        try {
            _md5.Add({slot.Bytes.get(), slot.Length});
        } catch (...) {
            lock.lock();
            _failure = std::current_exception();
            _changed.notify_all();
            return;
        }
        lock.lock();
        ++_hashed;
        _changed.notify_all();
    }
}

}  // namespace game::packages
