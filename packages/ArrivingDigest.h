// ArrivingDigest: the MD5 of bytes that arrive into storage that stays where it is, computed on a
// thread of its own as they arrive, so that the thread they arrive on does no more than keep them.
//
// The owner hands over every byte that has arrived so far (Arrived), always the same storage grown
// at its end; the thread hashes what it has not yet taken in. Take waits until it has taken in all
// of it and gives the digest back to the owner, which can go on adding to it or finish it.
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
#include <optional>
#include <span>
#include <thread>

#include "packages/Md5Digest.h"

namespace game::packages {

class ArrivingDigest {
public:
    // Goes on with `md5`, which has taken in the first `hashed` bytes of the storage to come; takes
    // it over only once its thread runs, so that `md5` is left as it was when that fails
    // (std::system_error).
    ArrivingDigest(Md5Accumulator& md5, std::size_t hashed);
    ~ArrivingDigest();
    ArrivingDigest(const ArrivingDigest&) = delete;
    ArrivingDigest& operator=(const ArrivingDigest&) = delete;

    // `arrived` is every byte so far, the first `hashed` of them taken in already.
    void Arrived(std::span<const std::uint8_t> arrived);
    // The digest once every byte handed over is taken in. Once. On failure of the digest on the
    // thread throws what Md5Accumulator throws.
    Md5Accumulator Take();

private:
    void Run();

    std::optional<Md5Accumulator> _md5;
    std::mutex _mutex;
    std::condition_variable _changed;
    const std::uint8_t* _storage = nullptr;
    std::size_t _arrived = 0;
    std::size_t _hashed = 0;
    bool _stopping = false;
    std::exception_ptr _failure;
    std::thread _thread;
};

}  // namespace game::packages
