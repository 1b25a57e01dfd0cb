#include "packages/ChunkReader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace game::packages {

namespace {

constexpr const char* ChangedStreamText = "the chunk stream changed while it was read";

}  // namespace

std::size_t ChunkReader::Read(std::span<std::uint8_t> destination) { return Fill(destination, nullptr, {}); }

std::size_t ChunkReader::ReadInto(std::span<std::uint8_t> destination, ChunkDecodePool& pool,
                                  const DecodedPart& decoded) {
    return Fill(destination, &pool, decoded);
}

std::size_t ChunkReader::Fill(std::span<std::uint8_t> destination, ChunkDecodePool* pool,
                              const DecodedPart& decoded) {
    std::size_t delivered = 0;
    while (delivered < destination.size()) {
        const std::span<std::uint8_t> room = destination.subspan(delivered);
        if (_currentOffset < _current.size()) {
            const std::size_t count = std::min(room.size(), _current.size() - _currentOffset);
            std::memcpy(room.data(), _current.data() + _currentOffset, count);
            _currentOffset += count;
            delivered += count;
            continue;
        }
        const std::optional<Chunk> chunk = NextChunk();
        if (!chunk) break;
        if (chunk->UnpackedLength <= room.size()) {
            DecodeWhole(*chunk, room.first(chunk->UnpackedLength), pool, decoded);
            delivered += chunk->UnpackedLength;
        } else {
            TakeChunk(*chunk);
        }
    }
    return delivered;
}

std::size_t ChunkReader::ReadToEnd(platform::engine::MemoryStream& output) {
    const std::size_t start = output.Length();
    output.SetPosition(start);
    output.Write(_current.subspan(_currentOffset));
    _current = {};
    _currentOffset = 0;
    while (const std::optional<Chunk> chunk = NextChunk()) {
        const std::size_t before = output.Length();
        try {
            DecodeChunk(*chunk, output.WriteSpan(chunk->UnpackedLength));
        } catch (...) {
            // The chunk was decoded in place; drop its partial bytes.
            output.SetLength(before);
            throw;
        }
    }
    return output.Length() - start;
}

std::size_t ChunkReader::Skip() {
    std::size_t dropped = _current.size() - _currentOffset;
    _current = {};
    _currentOffset = 0;
    while (const std::optional<Chunk> chunk = NextChunk()) {
        // Dropped chunks are still decoded, so a damaged block fails here just as in Read.
        TakeChunk(*chunk);
        dropped += _current.size();
        _current = {};
    }
    return dropped;
}

std::optional<Chunk> ChunkReader::NextChunk() {
    std::optional<Chunk> chunk = _parser.Next();
    if (!chunk || _digest == nullptr) return chunk;
    // The parser already stands behind the chunk: with 100 bytes in the stream, 60 remaining and
    // an offset of 10, header and payload span 30.
    const std::size_t extent = _stream.size() - _parser.Remaining() - chunk->Offset;
    const std::span<std::uint8_t> staged = _digest->Stage(extent);
    std::memcpy(staged.data(), _stream.data() + chunk->Offset, extent);
    _digest->Digest();
    ChunkParser copy(staged);
    std::optional<Chunk> stagedChunk = copy.Next();
    // The copy must hold exactly one chunk, ending at its last byte.
    if (!stagedChunk || copy.Remaining() != 0) throw std::invalid_argument(ChangedStreamText);
    // The copy was parsed from 0, so the offset within the real stream is put back.
    stagedChunk->Offset = chunk->Offset;
    return stagedChunk;
}

void ChunkReader::DecodeWhole(const Chunk& chunk, std::span<std::uint8_t> target, ChunkDecodePool* pool,
                              const DecodedPart& decoded) {
    if (pool == nullptr) return DecodeChunk(chunk, target);
    const std::optional<std::size_t> ticket = _digest ? std::optional(_digest->Hold()) : std::nullopt;
    try {
        pool->Decode(chunk, target, [digest = _digest, ticket, decoded, target] {
            if (ticket) digest->Release(*ticket);
            if (decoded) decoded(target);
        });
    } catch (...) {
        if (ticket) _digest->Release(*ticket);
        throw;
    }
}

void ChunkReader::TakeChunk(const Chunk& chunk) {
    _currentOffset = 0;
    if (!chunk.IsCompressed()) {
        _current = chunk.Payload;
        return;
    }
    if (_decodeCapacity < chunk.UnpackedLength) {
        // Free the smaller buffer first, so the peak is one buffer, not two.
        _decodeBuffer.reset();
        // Zeroed before the allocation, so that if it throws, the capacity still agrees with the
        // missing buffer.
        _decodeCapacity = 0;
        _decodeBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(chunk.UnpackedLength);
        _decodeCapacity = chunk.UnpackedLength;
    }
    // Cleared first, so a failed decode leaves no view of half-written bytes.
    _current = {};
    const std::span<std::uint8_t> decoded{_decodeBuffer.get(), chunk.UnpackedLength};
    DecodeChunk(chunk, decoded);
    _current = decoded;
}

}  // namespace game::packages
