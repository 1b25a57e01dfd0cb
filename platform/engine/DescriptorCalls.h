// DescriptorCalls: the calls on an open file descriptor that every writer needs, the one owner of a
// descriptor, and the one loop that writes a whole buffer through them.
//
// Each call has the POSIX contract of its namesake: a negative result means failure with the reason
// in errno. The file system's call layer (FileCalls) and the code loader's memory files both derive
// from DescriptorCalls, so a descriptor of either kind is owned by a FileDescriptor and written by
// WriteFully, and a test double sees every one of those calls.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace platform::engine {

class DescriptorCalls {
public:
    virtual ~DescriptorCalls() = default;

    virtual ssize_t Write(int fd, const void* data, std::size_t size) = 0;
    // Never throws: owners call it from their destructors.
    virtual int Close(int fd) = 0;
};

// Writes every byte, going on after short writes and EINTR. Returns 0, or the errno of the write
// that failed (a write that makes no progress counts as EIO); on failure some prefix of `bytes` may
// already be written.
int WriteFully(DescriptorCalls& calls, int fd, std::span<const std::uint8_t> bytes);

// Owns a descriptor and closes it, through the calls it came from, when destroyed (a failed close
// there is ignored: a caller that must know calls Close). Move-only.
class FileDescriptor {
public:
    FileDescriptor() = default;
    FileDescriptor(DescriptorCalls& calls, int fd) noexcept : _calls(&calls), _fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept
        : _calls(other._calls), _fd(std::exchange(other._fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    ~FileDescriptor() { Close(); }

    // The descriptor, or a negative number when it holds none.
    int Get() const noexcept { return _fd; }
    // Closes now; returns 0, or the errno of the failed close. The owner holds nothing after.
    int Close() noexcept;

private:
    DescriptorCalls* _calls = nullptr;
    int _fd = -1;
};

}  // namespace platform::engine
