/*
 * Writes whole buffers through DescriptorCalls and keeps a descriptor with one owner, which closes
 * it once.
 */
#include "platform/engine/DescriptorCalls.h"

#include <cerrno>

namespace platform::engine {

int WriteFully(DescriptorCalls& calls, int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = calls.Write(fd, bytes.data(), bytes.size());
        // Interrupted before any byte was written, so the same span is tried again.
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return EIO;
        // After a short write of 3 out of 10 bytes, the next round offers the remaining 7.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return 0;
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        // Closes the descriptor held so far, which would otherwise leak when overwritten; its
        // close error is dropped.
        Close();
        _calls = other._calls;
        _fd = std::exchange(other._fd, -1);
    }
    return *this;
}

int FileDescriptor::Close() noexcept {
    if (_fd < 0) return 0;
    // The descriptor is gone after close() whatever it reports, so it is never closed twice.
    return _calls->Close(std::exchange(_fd, -1)) == 0 ? 0 : errno;
}

}  // namespace platform::engine
