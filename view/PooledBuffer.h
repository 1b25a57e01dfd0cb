// PooledBuffer: a growable character buffer borrowed from a pool and given back when it ends.
//
// The launch log composes its error lines and report addresses in these instead of joining
// texts, so a burst of reports reuses a few buffers rather than allocating for each piece. A
// buffer goes back to the pool when the PooledBuffer is destroyed, also on failure. The pool
// keeps at most a few buffers, and none larger than 64 KiB. Main thread only.
#pragma once

#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>

namespace game::view {

class PooledBuffer {
public:
    PooledBuffer();
    ~PooledBuffer();
    PooledBuffer(const PooledBuffer&) = delete;
    PooledBuffer& operator=(const PooledBuffer&) = delete;

    fmt::memory_buffer& Get() noexcept { return *_buffer; }
    void Append(std::string_view text) { _buffer->append(text.data(), text.data() + text.size()); }
    std::string ToString() const { return fmt::to_string(*_buffer); }
    // Buffers waiting in the pool (for tests).
    static std::size_t PooledCount() noexcept;

private:
    std::unique_ptr<fmt::memory_buffer> _buffer;
};

}  // namespace game::view
