#include "packages/ChunkParser.h"

#include <cstring>
#include <stdexcept>

#include "packages/Lz4Block.h"
#include "packages/PackageErrors.h"
#include "packages/PackageFormat.h"

namespace game::packages {

bool Chunk::IsCompressed() const noexcept { return (Flags & CompressedChunkFlag) != 0; }

std::optional<Chunk> ChunkParser::Next() {
    Chunk chunk;
    chunk.Offset = _offset;
    const std::optional<std::uint64_t> flags = ReadVarint();
    if (!flags) return std::nullopt;
    chunk.Flags = static_cast<std::uint32_t>(*flags);

    const std::int32_t unpacked = ReadLength();
    // A block may be longer than what it decodes to: an encoder that never stores a chunk writes
    // bytes that do not compress as literals, a little longer than they are. The payload is
    // checked against the bytes left and its decoded length against what it can yield instead.
    const std::int32_t compressed = chunk.IsCompressed() ? ReadLength() : unpacked;
    if (compressed < 0 || unpacked < 0) throw std::invalid_argument(NegativeLengthText);

    const auto payloadLength = static_cast<std::size_t>(compressed);
    if (payloadLength > Remaining()) throw EndOfStreamError();
    chunk.Payload = _stream.subspan(_offset, payloadLength);
    chunk.UnpackedLength = static_cast<std::size_t>(unpacked);
    _offset += payloadLength;

    if (chunk.IsCompressed()) {
        if (chunk.Flags >= MultiPassChunkFlags) throw NotSupportedError(MultiPassText);
        if (chunk.UnpackedLength > MaxUnpackedLength(payloadLength)) {
            throw std::invalid_argument(CorruptedBlockText);
        }
    }
    return chunk;
}

namespace {

struct Varint {
    std::uint64_t Number = 0;
    std::size_t End = 0;  // the offset after its last byte
};

// The varint at `offset`; none when the stream ends before its last byte.
std::optional<Varint> VarintAt(std::span<const std::uint8_t> stream, std::size_t offset) noexcept {
    Varint varint;
    for (int index = 0; index < MaxVarintBytes; ++index) {
        if (offset == stream.size()) return std::nullopt;
        const std::uint8_t byte = stream[offset++];
        varint.Number |= static_cast<std::uint64_t>(byte & ~VarintContinuationBit)
                         << (index * VarintPayloadBits);
        if ((byte & VarintContinuationBit) == 0) break;
    }
    varint.End = offset;
    return varint;
}

// The low 32 bits of a length field, taken as a two's complement number.
std::int32_t LengthOf(std::uint64_t number) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

}  // namespace

// Returns std::nullopt only when the stream ends before the varint's first byte.
std::optional<std::uint64_t> ChunkParser::ReadVarint() {
    if (_offset == _stream.size()) return std::nullopt;
    const std::optional<Varint> varint = VarintAt(_stream, _offset);
    if (!varint) throw EndOfStreamError();
    _offset = varint->End;
    return varint->Number;
}

std::int32_t ChunkParser::ReadLength() {
    const std::optional<std::uint64_t> number = ReadVarint();
    if (!number) throw EndOfStreamError();
    return LengthOf(*number);
}

std::optional<std::size_t> NextChunkExtent(std::span<const std::uint8_t> stream) noexcept {
    const std::optional<Varint> flags = VarintAt(stream, 0);
    if (!flags) return std::nullopt;
    const std::optional<Varint> unpacked = VarintAt(stream, flags->End);
    if (!unpacked) return std::nullopt;
    std::optional<Varint> payloadLength = unpacked;
    if ((static_cast<std::uint32_t>(flags->Number) & CompressedChunkFlag) != 0) {
        payloadLength = VarintAt(stream, unpacked->End);
        if (!payloadLength) return std::nullopt;
    }
    const std::int32_t length = LengthOf(payloadLength->Number);
    return payloadLength->End + (length < 0 ? 0 : static_cast<std::size_t>(length));
}

void DecodeChunk(const Chunk& chunk, std::span<std::uint8_t> target) {
    if (target.size() != chunk.UnpackedLength) {
        throw std::length_error("decode target does not match the chunk's unpacked length");
    }
    if (chunk.IsCompressed()) {
        // An empty compressed chunk adds nothing; there is no block to decode.
        if (chunk.UnpackedLength != 0) DecodeLz4Block(chunk.Payload, target);
    } else if (!target.empty()) {
        // An empty target may have a null pointer, which memcpy must not be given even for zero
        // bytes.
        std::memcpy(target.data(), chunk.Payload.data(), target.size());
    }
}

}  // namespace game::packages
