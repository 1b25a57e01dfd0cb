// StagedDigest: the private copies a digesting ChunkReader makes of the bytes it unpacks, and the
// MD5 over them, computed on a thread of its own while the reader decodes.
//
// The reader asks for room for each piece (Stage), copies the piece there, hands it over (Digest)
// and then parses and decodes that copy; the MD5 thread reads the same copy at the same time, so
// hashing costs the decode no time and the digest still covers exactly the bytes that were
// decoded. A copy stays as it is until the reader asks for room RingSlots pieces later: by then
// the reader is done with it, and Stage waits until the thread is too. Finish waits for the
// thread to take in every piece and returns the digest of all of them, in order.
//
// The first InlineBytes are hashed on the caller's thread, in Digest, and the thread starts only
// with the piece that goes past them. Hashing beside the decode saves about the decode's time
// (MD5 runs at a fifth of its speed: 0.3 ms per MiB), and starting the thread and handing it the
// pieces cost more than that at 1 MiB (about 0.5 ms of CPU, measured on a loaded machine), so a
// package of one default-size block is hashed without a thread. On larger ones MD5 is the longer
// path whichever thread hashes the first piece.
//
// A piece that is decoded on another thread (see ChunkDecodePool) is held: Hold, right after its
// Digest, keeps its copy from being reused until Release, which any thread may call.
//
// One owner calls Stage, Digest, Hold and Finish, from one thread. Destroying it before Finish stops
// the thread without waiting for the rest. A failure of the digest on the thread is rethrown by
// Finish (std::runtime_error, as Md5Accumulator throws).
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "packages/Md5Digest.h"

namespace game::packages {

class StagedDigest {
public:
    StagedDigest();
    ~StagedDigest();
    StagedDigest(const StagedDigest&) = delete;
    StagedDigest& operator=(const StagedDigest&) = delete;

    // Room for the next piece's copy, exactly `length` bytes, which the caller fills and then
    // hands to Digest before asking for more room.
    std::span<std::uint8_t> Stage(std::size_t length);
    // Hands the filled room of the last Stage over to the digest.
    void Digest();
    // Keeps the copy last handed over from reuse until Release(ticket); returns the ticket.
    std::size_t Hold();
    // Lets the held copy be reused. Thread safe; once per Hold.
    void Release(std::size_t ticket);
    // The MD5 of every piece handed over, in order. Once only.
    std::array<std::uint8_t, Md5Length> Finish();

    // Enough for the MD5 thread and a ChunkDecodePool's threads to each be on a copy of their own.
    static constexpr std::size_t RingSlots = 8;
    static constexpr std::size_t InlineBytes = std::size_t{5} << 18;  // 1.25 MiB

private:
    struct Slot {
        std::unique_ptr<std::uint8_t[]> Bytes;
        std::size_t Capacity = 0;
        std::size_t Length = 0;
        bool Held = false;
    };

    void Run();
    void DigestInline(const Slot& slot);

    std::array<Slot, RingSlots> _slots;
    Md5Accumulator _md5;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::uint64_t _staged = 0;  // pieces handed over
    std::uint64_t _hashed = 0;  // pieces the thread has taken in
    bool _stopping = false;
    std::exception_ptr _failure;
    std::size_t _inlineBytes = 0;  // hashed on the caller's thread, before the thread started
    std::thread _thread;
};

}  // namespace game::packages
