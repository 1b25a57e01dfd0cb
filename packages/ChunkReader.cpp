#include "packages/ChunkReader.h"

#include <algorithm>
#include <cstring>

namespace game::packages {

std::size_t ChunkReader::Read(std::span<std::uint8_t> destination) {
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
        const std::optional<Chunk> chunk = _parser.Next();
        if (!chunk) break;
        if (chunk->UnpackedLength <= room.size()) {
            DecodeChunk(*chunk, room.first(chunk->UnpackedLength));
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
    while (const std::optional<Chunk> chunk = _parser.Next()) {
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

void ChunkReader::TakeChunk(const Chunk& chunk) {
    _currentOffset = 0;
    if (!chunk.IsCompressed()) {
        _current = chunk.Payload;
        return;
    }
    if (_decodeCapacity < chunk.UnpackedLength) {
        // Free the smaller buffer first, so the peak is one buffer, not two.
        _decodeBuffer.reset();
        _decodeCapacity = 0;
        _decodeBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(chunk.UnpackedLength);
        _decodeCapacity = chunk.UnpackedLength;
    }
    _current = {};
    const std::span<std::uint8_t> decoded{_decodeBuffer.get(), chunk.UnpackedLength};
    DecodeChunk(chunk, decoded);
    _current = decoded;
}

}  // namespace game::packages
