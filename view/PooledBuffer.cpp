/*
 * Idle buffers wait on a stack: construction pops the last one returned or allocates, and
 * destruction empties it and pushes it back.
 */
#include "view/PooledBuffer.h"

#include <vector>

namespace game::view {

namespace {
constexpr std::size_t MaxPooled = 8;
constexpr std::size_t MaxPooledCapacity = 64 * 1024;

std::vector<std::unique_ptr<fmt::memory_buffer>>& Pool() {
    static std::vector<std::unique_ptr<fmt::memory_buffer>> pool;
    return pool;
}
}  // namespace

PooledBuffer::PooledBuffer() {
    auto& pool = Pool();
    if (pool.empty()) {
        _buffer = std::make_unique<fmt::memory_buffer>();
    } else {
        _buffer = std::move(pool.back());
        // Drops the null pointer that the move left behind.
        pool.pop_back();
    }
}

PooledBuffer::~PooledBuffer() {
    auto& pool = Pool();
    // Capacity is tested, not size, because clear() keeps the storage; a refused buffer is freed
    // with _buffer.
    if (pool.size() >= MaxPooled || _buffer->capacity() > MaxPooledCapacity) return;
    _buffer->clear();
    pool.push_back(std::move(_buffer));
}

std::size_t PooledBuffer::PooledCount() noexcept { return Pool().size(); }

}  // namespace game::view
