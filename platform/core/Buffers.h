// Memory views and buffers: array segments, memory windows, segment sequences, array pools,
// the shared empty arrays and the standard number-format record.
//
// An array is a std::vector whose size the code does not change. ArraySegment<T> and
// Memory<T> / ReadOnlyMemory<T> are windows (offset and length) onto an array they share
// ownership of, so unlike a span they may be kept in fields and outlive the code that made
// them; Span() gives the std::span for the actual work. A ReadOnlySequence<T> is a chain of
// read-only windows, enumerated window by window. Windows are values: copies share the array.
// Slicing past the end throws std::out_of_range and leaves the window as it was.
//
// ArrayPool<T> lends arrays so that hot paths need not allocate: Rent(n) yields an array of at
// least n items (its old contents are unspecified), Return(array) takes it back. Pools are
// thread safe. EmptyArray<T>() is one shared empty array per type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/core/Object.h"

namespace platform::core {

template <typename T>
const std::vector<T>& EmptyArray() noexcept {
    static const std::vector<T> empty;
    return empty;
}

namespace detail {

inline void CheckWindow(std::size_t size, std::size_t offset, std::size_t length) {
    if (offset > size || length > size - offset)
        throw std::out_of_range("the window runs past the end of its array");
}

// The shared part of the windows: an array kept alive, an offset and a length.
template <typename T>
class Window {
public:
    Window() noexcept = default;
    explicit Window(std::vector<T> array)
        : _array(std::make_shared<std::vector<T>>(std::move(array))), _length(_array->size()) {}
    Window(std::shared_ptr<std::vector<T>> array, std::size_t offset, std::size_t length)
        : _array(std::move(array)), _offset(offset), _length(length) {
        CheckWindow(_array ? _array->size() : 0, offset, length);
    }

    std::size_t Length() const noexcept { return _length; }
    bool IsEmpty() const noexcept { return _length == 0; }

protected:
    T* Data() const noexcept { return _array ? _array->data() + _offset : nullptr; }
    Window Slice(std::size_t start, std::size_t length) const {
        CheckWindow(_length, start, length);
        return Window(_array, _offset + start, length);
    }
    Window Slice(std::size_t start) const { return Slice(start, start <= _length ? _length - start : 0); }

    std::shared_ptr<std::vector<T>> _array;
    std::size_t _offset = 0;
    std::size_t _length = 0;
};

}  // namespace detail

template <typename T>
class ArraySegment : public detail::Window<T> {
public:
    using detail::Window<T>::Window;
    ArraySegment(detail::Window<T> window) noexcept : detail::Window<T>(std::move(window)) {}

    // The whole array the segment lies in (none for the zero segment).
    const std::shared_ptr<std::vector<T>>& Array() const noexcept { return this->_array; }
    std::size_t Offset() const noexcept { return this->_offset; }
    std::size_t Count() const noexcept { return this->_length; }
    std::span<T> AsSpan() const noexcept { return {this->Data(), this->_length}; }
    T* begin() const noexcept { return this->Data(); }
    T* end() const noexcept { return this->Data() + this->_length; }
    ArraySegment Slice(std::size_t start, std::size_t length) const {
        return detail::Window<T>::Slice(start, length);
    }
};

template <typename T>
class Memory : public detail::Window<T> {
public:
    using detail::Window<T>::Window;
    Memory(detail::Window<T> window) noexcept : detail::Window<T>(std::move(window)) {}

    static Memory Empty() noexcept { return {}; }
    std::span<T> Span() const noexcept { return {this->Data(), this->_length}; }
    Memory Slice(std::size_t start, std::size_t length) const {
        return detail::Window<T>::Slice(start, length);
    }
    Memory Slice(std::size_t start) const { return detail::Window<T>::Slice(start); }
};

template <typename T>
class ReadOnlyMemory : public detail::Window<T> {
public:
    using detail::Window<T>::Window;
    ReadOnlyMemory(detail::Window<T> window) noexcept : detail::Window<T>(std::move(window)) {}
    ReadOnlyMemory(const Memory<T>& memory) noexcept : detail::Window<T>(memory) {}

    static ReadOnlyMemory Empty() noexcept { return {}; }
    std::span<const T> Span() const noexcept { return {this->Data(), this->_length}; }
    ReadOnlyMemory Slice(std::size_t start, std::size_t length) const {
        return detail::Window<T>::Slice(start, length);
    }
    ReadOnlyMemory Slice(std::size_t start) const { return detail::Window<T>::Slice(start); }
};

template <typename T>
class ReadOnlySequence {
public:
    ReadOnlySequence() = default;
    explicit ReadOnlySequence(std::vector<ReadOnlyMemory<T>> segments) : _segments(std::move(segments)) {}

    std::size_t Length() const noexcept {
        std::size_t length = 0;
        for (const auto& segment : _segments) length += segment.Length();
        return length;
    }
    bool IsEmpty() const noexcept { return Length() == 0; }
    bool IsSingleSegment() const noexcept { return _segments.size() <= 1; }
    // The windows in order; enumerating a sequence walks these.
    auto begin() const noexcept { return _segments.begin(); }
    auto end() const noexcept { return _segments.end(); }

private:
    std::vector<ReadOnlyMemory<T>> _segments;
};

template <typename T>
class ArrayPool : public Object {
public:
    // The process-wide pool.
    static ArrayPool& Shared() {
        static const Ref<ArrayPool> shared = Create();
        return *shared;
    }
    static Ref<ArrayPool> Create() { return Ref<ArrayPool>(new ArrayPool()); }

    // On success returns an array of at least `minimumLength` items; throws std::bad_alloc.
    std::vector<T> Rent(std::size_t minimumLength) {
        const std::size_t bucket = Bucket(minimumLength);
        if (bucket < BucketCount) {
            std::lock_guard lock(_mutex);
            auto& free = _free[bucket];
            if (!free.empty()) {
                std::vector<T> array = std::move(free.back());
                free.pop_back();
                return array;
            }
        }
        return std::vector<T>(bucket < BucketCount ? BucketSize(bucket) : minimumLength);
    }
    // Takes an array back. An array of a size the pool does not lend is dropped.
    void Return(std::vector<T> array) {
        const std::size_t bucket = Bucket(array.size());
        if (bucket >= BucketCount || BucketSize(bucket) != array.size()) return;
        std::lock_guard lock(_mutex);
        if (_free[bucket].size() < ArraysPerBucket) _free[bucket].push_back(std::move(array));
    }

private:
    static constexpr std::size_t BucketCount = 21;  // 16 items up to 16 Mi items
    static constexpr std::size_t ArraysPerBucket = 16;
    static std::size_t BucketSize(std::size_t bucket) noexcept { return std::size_t{16} << bucket; }
    static std::size_t Bucket(std::size_t length) noexcept {
        std::size_t bucket = 0;
        while (bucket < BucketCount && BucketSize(bucket) < length) ++bucket;
        return bucket;
    }

    ArrayPool() = default;
    std::mutex _mutex;
    std::vector<std::vector<T>> _free[BucketCount];
};

// A standard number format: a symbol ('G', 'D', 'X' ...) and a precision, or none (symbol 0).
struct StandardFormat {
    char Symbol = 0;
    std::uint8_t Precision = 0;
    bool IsDefault() const noexcept { return Symbol == 0; }
};

}  // namespace platform::core
