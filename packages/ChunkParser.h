// ChunkParser: walks a chunk stream one chunk at a time, checking every header and length against
// the bytes that are there, without decoding. DecodeChunk then turns one chunk into its bytes.
//
// The parser only views the stream: the bytes must outlive it and stay unchanged, and each
// Chunk's payload is a view into them. It reads strictly forwards. Not thread safe; one owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace game::packages {

struct Chunk {
    std::uint32_t Flags = 0;
    // Offset of the chunk's first header byte within the stream.
    std::size_t Offset = 0;
    std::size_t UnpackedLength = 0;
    // The compressed block, or for a stored chunk the unpacked bytes themselves.
    std::span<const std::uint8_t> Payload;

    bool IsCompressed() const noexcept;
};

class ChunkParser {
public:
    explicit ChunkParser(std::span<const std::uint8_t> stream) noexcept : _stream(stream) {}

    // Reads the next chunk's header and takes its payload.
    // On success returns the chunk (also one of unpacked length 0), or std::nullopt when the
    // stream ends right before a next chunk. On failure throws, and the parser must not be used
    // again:
    // - EndOfStreamError when the stream ends inside a header or payload;
    // - std::invalid_argument (negative-length text) for a negative length;
    // - NotSupportedError for a compressed chunk with flags of 4 or more;
    // - std::invalid_argument (corrupted-block text) for a compressed chunk whose unpacked
    //   length its payload cannot possibly yield, so that nothing is allocated for it.
    std::optional<Chunk> Next();

    // Bytes of the stream not yet parsed.
    std::size_t Remaining() const noexcept { return _stream.size() - _offset; }

private:
    std::optional<std::uint64_t> ReadVarint();
    std::int32_t ReadLength();

    std::span<const std::uint8_t> _stream;
    std::size_t _offset = 0;
};

// How many bytes of `stream` the next chunk takes, header and payload, once its header is all
// there; none while it is not. For a stream that is still arriving: the chunk can be parsed (Next)
// once that many bytes are there. The header is not checked here; Next refuses what is wrong with
// it (a negative length counts for no payload bytes).
std::optional<std::size_t> NextChunkExtent(std::span<const std::uint8_t> stream) noexcept;

// Writes the chunk's unpacked bytes into `target`: a stored payload is copied, a compressed one
// decoded in place. `target` must be exactly UnpackedLength long, else throws std::length_error.
// On failure throws std::invalid_argument with the corrupted-block text; `target` then holds
// unspecified bytes.
void DecodeChunk(const Chunk& chunk, std::span<std::uint8_t> target);

}  // namespace game::packages
