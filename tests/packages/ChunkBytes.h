// ChunkBytes: builds packed containers byte by byte for tests, independent of the writer, so a
// fault in the writer cannot hide the same fault in the reader.
#pragma once

#include <lz4.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/engine/MemoryStream.h"

namespace game::packages::fixtures {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// One LZ4 block of `data`, made by liblz4 itself.
inline Bytes Lz4Block(std::span<const std::uint8_t> data) {
    // LZ4_compressBound gives the worst-case block size for this input, so the compressor cannot
    // run out of room; the buffer is cut to the real length afterwards.
    Bytes block(LZ4_compressBound(static_cast<int>(data.size())));
    const int length = LZ4_compress_default(reinterpret_cast<const char*>(data.data()),
                                            reinterpret_cast<char*>(block.data()),
                                            static_cast<int>(data.size()), static_cast<int>(block.size()));
    if (length <= 0) throw std::runtime_error("test block did not compress");
    block.resize(static_cast<std::size_t>(length));
    return block;
}

class ChunkBytes {
public:
    // Appends four bytes, lowest first. The cast to unsigned keeps the bit pattern of negative
    // values, so -7 becomes F9 FF FF FF.
    ChunkBytes& Int32(std::int32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            _bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> shift));
        }
        return *this;
    }
    // Writes seven bits per byte, lowest group first, with the top bit set on all but the last
    // byte. 300 becomes AC 02, and zero still takes one byte.
    ChunkBytes& Varint(std::uint64_t value) {
        while (value >= 0x80) {
            _bytes.push_back(static_cast<std::uint8_t>(value | 0x80));
            value >>= 7;
        }
        _bytes.push_back(static_cast<std::uint8_t>(value));
        return *this;
    }
    ChunkBytes& Raw(std::initializer_list<std::uint8_t> bytes) { return Raw(Bytes(bytes)); }
    ChunkBytes& Raw(std::span<const std::uint8_t> bytes) {
        _bytes.insert(_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    ChunkBytes& Raw(std::string_view text) { return Raw(ToBytes(text)); }

    ChunkBytes& Stored(std::string_view text, std::uint32_t flags = 0) {
        return Varint(flags).Varint(text.size()).Raw(text);
    }
    // One chunk compressed whatever its ratio, as a packer that never stores writes it: for bytes
    // that do not compress, such as random or zlib-compressed ones, the block is longer than they.
    ChunkBytes& Compressed(std::span<const std::uint8_t> data, std::uint32_t flags = 1) {
        const Bytes block = Lz4Block(data);
        return Varint(flags).Varint(data.size()).Varint(block.size()).Raw(block);
    }
    ChunkBytes& Compressed(std::string_view text, std::uint32_t flags = 1) {
        return Compressed(ToBytes(text), flags);
    }

    const Bytes& Get() const { return _bytes; }

private:
    Bytes _bytes;
};

// A container: the size prefix, then what `chunks` built.
inline Bytes Container(std::int32_t sizePrefix, const ChunkBytes& chunks) {
    // The prefix is independent of what the chunks hold, so a case can make it wrong. Get returns
    // a reference into a temporary builder, but the by-value return copies the bytes before that
    // builder dies.
    return ChunkBytes().Int32(sizePrefix).Raw(chunks.Get()).Get();
}

// `unpacked` as a packer that never stores packs it: cut into chunks of `blockSize`, each one
// compressed by liblz4.
inline Bytes PackedWithoutStoredChunks(std::span<const std::uint8_t> unpacked, std::size_t blockSize) {
    ChunkBytes chunks;
    for (std::size_t at = 0; at < unpacked.size(); at += blockSize)
        chunks.Compressed(unpacked.subspan(at, std::min(blockSize, unpacked.size() - at)));
    return Container(static_cast<std::int32_t>(unpacked.size()), chunks);
}

inline platform::engine::MemoryStream StreamOf(std::span<const std::uint8_t> bytes) {
    platform::engine::MemoryStream stream;
    stream.Write(bytes);
    stream.SetPosition(0);
    return stream;
}

inline Bytes ContentOf(const platform::engine::MemoryStream& stream) {
    return Bytes(stream.Data().begin(), stream.Data().end());
}

}  // namespace game::packages::fixtures
