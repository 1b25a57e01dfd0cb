/*
 * A growable byte buffer whose reads and writes share one position, kept so that position <=
 * length <= capacity. The bytes live either in an array of its own or in a vector taken over from
 * a caller, and growing moves them to a new array.
 */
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
        // Bytes past the old length may be uninitialised or left from before a shrink.
        std::memset(Bytes() + _length, 0, length - _length);
    }
    _length = length;
    _position = std::min(_position, _length);
}

void MemoryStream::Reserve(std::size_t capacity) { EnsureCapacity(capacity); }

std::size_t MemoryStream::Read(std::span<std::uint8_t> destination) noexcept {
    const std::size_t count = std::min(destination.size(), _length - _position);
    if (count != 0) std::memcpy(destination.data(), Bytes() + _position, count);
    _position += count;
    return count;
}

void MemoryStream::Write(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    auto target = WriteSpan(bytes.size());
    std::memcpy(target.data(), bytes.data(), bytes.size());
}

void MemoryStream::Write(std::vector<std::uint8_t>&& bytes) {
    // Only an empty stream can take the vector over without a copy, and a buffer already large
    // enough is reused instead.
    if (_length != 0 || bytes.size() <= _capacity) {
        Write(std::span<const std::uint8_t>(bytes));
        return;
    }
    _storage.reset();
    _adopted = std::move(bytes);
    _capacity = _adopted.size();
    _length = _position = _adopted.size();
}

// Position and length move on before the caller fills the span, which the next growth leaves
// dangling. At position 2 of 10 bytes, a count of 3 gives position 5 and length still 10.
std::span<std::uint8_t> MemoryStream::WriteSpan(std::size_t count) {
    const std::size_t end = _position + count;
    EnsureCapacity(end);
    std::span<std::uint8_t> target{Bytes() + _position, count};
    _position = end;
    _length = std::max(_length, end);
    return target;
}

void MemoryStream::Release() noexcept {
    _storage.reset();
    std::vector<std::uint8_t>().swap(_adopted);
    _capacity = _length = _position = 0;
}

// A capacity of 100 grows to 150 for a need of 101, but to 400 for 400.
void MemoryStream::EnsureCapacity(std::size_t needed) {
    if (needed <= _capacity) return;
    // Geometric growth keeps appends amortised.
    const std::size_t capacity = std::max(needed, _capacity + _capacity / 2);
    std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[capacity]);
    if (_length != 0) std::memcpy(grown.get(), Bytes(), _length);
    _storage = std::move(grown);
    std::vector<std::uint8_t>().swap(_adopted);
    _capacity = capacity;
}

}  // namespace platform::engine
