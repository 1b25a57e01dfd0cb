// ChunkReader: the unpacked bytes of a chunk stream as a plain byte source. A read request is
// filled across chunk borders until it is satisfied or the stream ends.
//
// The reader views the stream (it must outlive the reader and stay unchanged) and never closes
// or changes it. A chunk that fits whole into the rest of a request is decoded straight into the
// destination; only a chunk that does not fit goes through the reader's decode buffer, which is
// reused from chunk to chunk and replaced only by a larger one. Not thread safe; one owner.
//
// A digesting reader (given a StagedDigest) is for a stream that another process could change
// while it is read, such as a mapped file: it copies each chunk, header and payload, into the
// digest's staging room, hands the copy to the digest, and parses and decodes only that copy. So
// the digest covers exactly the bytes the unpacked data came from, in stream order, and the
// staging room is a few chunks large. A chunk whose copy no longer parses to the same extent fails
// with std::invalid_argument (changed-stream text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "packages/ChunkDecodePool.h"
#include "packages/ChunkParser.h"
#include "packages/StagedDigest.h"
#include "platform/engine/MemoryStream.h"

namespace game::packages {

// Told, from the thread that decoded it, of a part of a destination that a pool decoded whole.
using DecodedPart = std::function<void(std::span<const std::uint8_t> part)>;

class ChunkReader {
public:
    explicit ChunkReader(std::span<const std::uint8_t> stream) noexcept : _stream(stream), _parser(stream) {}
    // A digesting reader: `digest` (which must outlive the reader) receives every chunk it reads.
    ChunkReader(std::span<const std::uint8_t> stream, StagedDigest& digest) noexcept
        : _stream(stream), _parser(stream), _digest(&digest) {}

    // Copies up to destination.size() unpacked bytes into `destination`.
    // On success returns the count delivered, less than asked only at the end of the stream and
    // 0 only there. On failure throws the chunk failures of ChunkParser::Next and DecodeChunk;
    // bytes delivered by this call before the failing chunk are in `destination` but not counted,
    // and the reader must not be used again.
    std::size_t Read(std::span<std::uint8_t> destination);

    // As Read, but each chunk that fits whole into the rest of `destination` is handed to `pool`
    // to be decoded there (a digesting reader's copy of it is held until the pool is done with
    // it): the count returned includes those bytes, which are in `destination`, and whose
    // failures are known, only once the pool's Wait has returned. Every other chunk fails at once,
    // as in Read. The bytes before Consumed() may still be read by the pool, unless the reader is
    // digesting (the pool then reads the copies). `decoded`, when given, is told of each part the
    // pool is done with, after a failed decode too; nothing writes that part again.
    std::size_t ReadInto(std::span<std::uint8_t> destination, ChunkDecodePool& pool,
                         const DecodedPart& decoded = {});

    // Appends everything the stream still yields to the end of `output`, each chunk decoded
    // straight into the stream's storage, and leaves the position at the end.
    // On success returns the count appended. On failure throws as Read does; `output` then holds
    // the bytes of the chunks before the failing one, and the reader must not be used again.
    std::size_t ReadToEnd(platform::engine::MemoryStream& output);

    // How many bytes of the stream the reader has taken so far; the bytes before that are not read
    // again, so a caller may let go of them (drop a mapped file's pages).
    std::size_t Consumed() const noexcept { return _stream.size() - _parser.Remaining(); }

    // Reads and drops everything the stream still yields; returns the count dropped. Fails as
    // Read does.
    std::size_t Skip();

private:
    // The next chunk, staged and digested when this is a digesting reader.
    std::optional<Chunk> NextChunk();
    std::size_t Fill(std::span<std::uint8_t> destination, ChunkDecodePool* pool, const DecodedPart& decoded);
    // Decodes a chunk that fits whole into `target`, on the pool when there is one.
    void DecodeWhole(const Chunk& chunk, std::span<std::uint8_t> target, ChunkDecodePool* pool,
                     const DecodedPart& decoded);
    // Makes `chunk` the current chunk: a stored payload is viewed in place, a compressed one
    // decoded into the decode buffer.
    void TakeChunk(const Chunk& chunk);

    std::span<const std::uint8_t> _stream;
    ChunkParser _parser;
    StagedDigest* _digest = nullptr;
    std::unique_ptr<std::uint8_t[]> _decodeBuffer;
    std::size_t _decodeCapacity = 0;
    std::span<const std::uint8_t> _current;
    std::size_t _currentOffset = 0;
};

}  // namespace game::packages
