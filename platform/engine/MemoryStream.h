// MemoryStream: a growable in-memory byte buffer with a position, a length and a capacity.
//
// The package pipeline's work buffers are two of these. Reads and writes move the position;
// a write past the length grows the length (and the capacity when needed). SetLength(0) empties
// the buffer, moves the position to 0 and keeps its storage, so a buffer reused from package to
// package allocates only when a package is larger than any before it.
//
// Not thread safe: one owner uses it at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform::engine {

class MemoryStream {
public:
    MemoryStream() = default;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
    MemoryStream(MemoryStream&&) noexcept = default;
    MemoryStream& operator=(MemoryStream&&) noexcept = default;

    std::size_t Length() const noexcept { return _length; }
    std::size_t Capacity() const noexcept { return _capacity; }
    std::size_t Position() const noexcept { return _position; }

    // Moves the position anywhere from 0 to Length(); throws std::out_of_range beyond it.
    void SetPosition(std::size_t position);
    // Shrinks or grows the length; growing fills with zeros. The position is clamped to it.
    // Shrinking keeps the storage and the bytes in it.
    void SetLength(std::size_t length);
    // Grows the storage to at least `capacity` bytes; never shrinks it.
    void Reserve(std::size_t capacity);

    // Copies up to destination.size() bytes from the position on and moves the position past
    // them. Returns the count copied: less than asked only at the end of the data.
    std::size_t Read(std::span<std::uint8_t> destination) noexcept;
    // Writes the bytes at the position, growing the buffer as needed.
    void Write(std::span<const std::uint8_t> bytes);
    // Appends `bytes`; when the stream is empty it takes their storage over instead of copying.
    void Write(std::vector<std::uint8_t>&& bytes);
    // Makes room for `count` bytes at the position and returns them for the caller to fill;
    // the length and the position move past them at once. Lets a decoder write straight into
    // the buffer instead of into a copy.
    std::span<std::uint8_t> WriteSpan(std::size_t count);

    // The valid bytes, 0 to Length().
    std::span<const std::uint8_t> Data() const noexcept { return {Bytes(), _length}; }
    std::span<std::uint8_t> Data() noexcept { return {Bytes(), _length}; }
    // Gives back the storage and leaves the stream empty with no capacity.
    void Release() noexcept;

private:
    void EnsureCapacity(std::size_t needed);
    std::uint8_t* Bytes() const noexcept { return _adopted.empty() ? _storage.get() : const_cast<std::uint8_t*>(_adopted.data()); }

    // Storage is left uninitialised when it grows: only bytes below the length are ever read.
    std::unique_ptr<std::uint8_t[]> _storage;
    // Or, after Write(vector&&) on an empty stream, the taken-over vector.
    std::vector<std::uint8_t> _adopted;
    std::size_t _capacity = 0;
    std::size_t _length = 0;
    std::size_t _position = 0;
};

}  // namespace platform::engine
