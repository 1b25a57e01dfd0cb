// ArrivingDigest: the MD5 of bytes that arrive into storage that stays where it is, computed on a
// thread of its own as they arrive, so that the thread they arrive on does little more than keep
// them.
//
// The owner hands over every byte that has arrived so far (Arrived), always the same storage grown
// at its end; the thread hashes what it has not yet taken in. As in StagedDigest, the first
// InlineBytes are hashed on the owner's thread, in Arrived, and the thread starts only once the
// bytes go past them (or never, when it cannot be started): below that a thread costs more than it
// saves. Take waits until every byte is taken in and gives the digest back to the owner, which can
// go on adding to it or finish it.
//
// One owner calls it, from one thread. The storage handed over must stay as it is until Take has
// returned or the digest is destroyed; destroying it without Take stops the thread, dropping the
// digest.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <thread>

#include "packages/Md5Digest.h"
#include "packages/StagedDigest.h"

namespace game::packages {

class ArrivingDigest {
public:
    // Goes on with `md5`, which has taken in the first `hashed` bytes of the storage to come.
    ArrivingDigest(Md5Accumulator md5, std::size_t hashed) noexcept;
    ~ArrivingDigest();
    ArrivingDigest(const ArrivingDigest&) = delete;
    ArrivingDigest& operator=(const ArrivingDigest&) = delete;

    // `arrived` is every byte so far, the first `hashed` of them taken in already. Throws what
    // Md5Accumulator throws for bytes it hashes here.
    void Arrived(std::span<const std::uint8_t> arrived);
    // The digest once every byte handed over is taken in. Once. On failure of the digest on the
    // thread throws what Md5Accumulator throws.
    Md5Accumulator Take();

    static constexpr std::size_t InlineBytes = StagedDigest::InlineBytes;

private:
    void Run();

    Md5Accumulator _md5;
    std::mutex _mutex;
    std::condition_variable _changed;
    const std::uint8_t* _storage = nullptr;
    std::size_t _arrived = 0;
    std::size_t _hashed = 0;
    bool _stopping = false;
    std::exception_ptr _failure;
    std::thread _thread;
    bool _threadRefused = false;
};

}  // namespace game::packages
