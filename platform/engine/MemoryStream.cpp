#include "platform/engine/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace platform::engine {

void MemoryStream::SetPosition(std::size_t position) {
    if (position > _length) throw std::out_of_range("position beyond the end of the stream");
    _position = position;
}

void MemoryStream::SetLength(std::size_t length) {
    if (length > _length) {
        EnsureCapacity(length);
        std::memset(_storage.data() + _length, 0, length - _length);
    }
    _length = length;
    _position = std::min(_position, _length);
}

void MemoryStream::Reserve(std::size_t capacity) { EnsureCapacity(capacity); }

std::size_t MemoryStream::Read(std::span<std::uint8_t> destination) noexcept {
    const std::size_t count = std::min(destination.size(), _length - _position);
    if (count != 0) std::memcpy(destination.data(), _storage.data() + _position, count);
    _position += count;
    return count;
}

void MemoryStream::Write(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    auto target = WriteSpan(bytes.size());
    std::memcpy(target.data(), bytes.data(), bytes.size());
}

std::span<std::uint8_t> MemoryStream::WriteSpan(std::size_t count) {
    const std::size_t end = _position + count;
    EnsureCapacity(end);
    std::span<std::uint8_t> target{_storage.data() + _position, count};
    _position = end;
    _length = std::max(_length, end);
    return target;
}

void MemoryStream::Release() noexcept {
    std::vector<std::uint8_t>().swap(_storage);
    _length = 0;
    _position = 0;
}

void MemoryStream::EnsureCapacity(std::size_t needed) {
    if (needed <= _storage.size()) return;
    // Geometric growth keeps appends amortised; resize value-initialises, which a reservation
    // made from a size prefix pays once per buffer, not per package.
    _storage.resize(std::max(needed, _storage.size() + _storage.size() / 2));
}

}  // namespace platform::engine
