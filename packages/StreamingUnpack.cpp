#include "packages/StreamingUnpack.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace game::packages {

namespace {

std::int32_t LittleEndian32(const std::uint8_t* bytes) noexcept {
    return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                     std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
}

}  // namespace

StreamingUnpack::StreamingUnpack(ModuleImageRoom moduleRoom, std::uint64_t announcedLength,
                                 std::uint64_t unpackedCap)
    : _moduleRoom(std::move(moduleRoom)), _announcedLength(announcedLength), _unpackedCap(unpackedCap) {}

StreamingUnpack::~StreamingUnpack() = default;

void StreamingUnpack::Arrived(std::span<const std::uint8_t> packed) noexcept {
    if (!_following || packed.empty()) return;
    try {
        if (_storage != nullptr && packed.data() != _storage) {
            _following = false;
            return;
        }
        _storage = packed.data();
        if (_parsed == 0) {
            if (packed.size() < SizePrefixLength) return;
            const std::int32_t prefix = LittleEndian32(packed.data());
            _budget = prefix <= 0 ? 0
                                  : std::min({static_cast<std::uint64_t>(prefix),
                                              BudgetRatio * _announcedLength, _unpackedCap});
            _parsed = SizePrefixLength;
        }
        while (_following) {
            const std::span<const std::uint8_t> rest = packed.subspan(_parsed);
            const std::optional<std::size_t> extent = NextChunkExtent(rest);
            if (!extent || *extent > rest.size()) return;
            ChunkParser parser(rest.first(*extent));
            Place(*parser.Next());
            _parsed += *extent;
        }
    } catch (...) {
        // The verified bytes are unpacked again after the download, and meet this failure there.
        _following = false;
    }
}

void StreamingUnpack::Place(const Chunk& chunk) {
    const std::size_t length = chunk.UnpackedLength;
    if (length == 0) return;
    if (_unpacked + length > _budget) {
        _following = false;
        return;
    }
    if (const auto inside = InsideAnImage(length)) {
        _pool.Decode(chunk, *inside);
    } else {
        const std::span<std::uint8_t> scratch = Scratch(length);
        DecodeChunk(chunk, scratch);
        Scatter(scratch);
    }
    _unpacked += length;
}

std::optional<std::span<std::uint8_t>> StreamingUnpack::InsideAnImage(std::size_t length) noexcept {
    if (!_moduleLength) return std::nullopt;
    const std::uint64_t moduleStart = ImageLengthLength;
    const std::uint64_t moduleEnd = moduleStart + *_moduleLength;
    if (_unpacked >= moduleStart && _unpacked + length <= moduleEnd)
        return _moduleImage.subspan(static_cast<std::size_t>(_unpacked - moduleStart), length);
    if (!_symbolLength) return std::nullopt;
    const std::uint64_t symbolStart = moduleEnd + ImageLengthLength;
    if (_unpacked >= symbolStart && _unpacked + length <= symbolStart + *_symbolLength)
        return std::span(_symbolBytes.get() + (_unpacked - symbolStart), length);
    return std::nullopt;
}

void StreamingUnpack::Scatter(std::span<const std::uint8_t> bytes) {
    std::uint64_t at = _unpacked;
    while (!bytes.empty() && _following) {
        const std::uint64_t moduleEnd = ImageLengthLength + _moduleLength.value_or(0);
        const std::uint64_t symbolStart = moduleEnd + ImageLengthLength;
        std::size_t count = bytes.size();
        if (!_moduleLength || (at >= moduleEnd && !_symbolLength)) {
            const std::uint64_t fieldStart = _moduleLength ? moduleEnd : 0;
            const std::size_t inField = static_cast<std::size_t>(at - fieldStart);
            count = std::min(count, ImageLengthLength - inField);
            std::memcpy(_field + inField, bytes.data(), count);
            if (inField + count == ImageLengthLength) {
                if (!_moduleLength) {
                    _moduleLength = TakeLength(ImageLengthLength);
                    if (_following) _moduleImage = _moduleRoom(*_moduleLength);
                } else {
                    _symbolLength = TakeLength(symbolStart);
                    if (_following)
                        _symbolBytes = std::make_unique_for_overwrite<std::uint8_t[]>(*_symbolLength);
                }
            }
        } else if (at < moduleEnd) {
            count = std::min<std::size_t>(count, static_cast<std::size_t>(moduleEnd - at));
            std::memcpy(_moduleImage.data() + (at - ImageLengthLength), bytes.data(), count);
        } else if (at < symbolStart + *_symbolLength) {
            count = std::min<std::size_t>(count, static_cast<std::size_t>(symbolStart + *_symbolLength - at));
            std::memcpy(_symbolBytes.get() + (at - symbolStart), bytes.data(), count);
        }
        // Anything after the symbol image is decoded, as the unpacking after the download decodes
        // it, and dropped.
        at += count;
        bytes = bytes.subspan(count);
    }
}

std::size_t StreamingUnpack::TakeLength(std::uint64_t fieldEnd) {
    const std::int32_t length = LittleEndian32(_field);
    if (length < 0 || fieldEnd + static_cast<std::uint64_t>(length) > _budget) {
        _following = false;
        return 0;
    }
    return static_cast<std::size_t>(length);
}

std::span<std::uint8_t> StreamingUnpack::Scratch(std::size_t length) {
    if (_scratchCapacity < length) {
        _scratch.reset();
        _scratchCapacity = 0;
        _scratch = std::make_unique_for_overwrite<std::uint8_t[]>(length);
        _scratchCapacity = length;
    }
    return {_scratch.get(), length};
}

std::optional<UnpackedCodePackage> StreamingUnpack::Finish(std::span<const std::uint8_t> packed) noexcept {
    Arrived(packed);
    try {
        _pool.Wait();
    } catch (...) {
        _following = false;
    }
    const bool whole = _following && _parsed == packed.size() && _symbolLength &&
                       _unpacked >= 2 * ImageLengthLength + *_moduleLength + *_symbolLength;
    _following = false;
    if (!whole) return std::nullopt;
    UnpackedCodePackage unpacked;
    unpacked.SymbolBytes = std::move(_symbolBytes);
    unpacked.SymbolLength = *_symbolLength;
    return unpacked;
}

}  // namespace game::packages
