// SystemCalls: the code loader's seam to the operating system (memory files, the dynamic linker,
// file writes).
//
// Each member makes exactly one call with the POSIX contract of that call: a negative result (or a
// null handle) means failure with the reason in errno, or for the dynamic linker in DlError(). The
// base class makes the real calls; a test derives from it and overrides one member to inject a
// failure (ENOSPC, EINTR, a short write, a refused dlopen) into an otherwise real run. Posix() is the
// process-wide instance the loader uses unless it is given another; it has no state.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace platform::codeloader {

class SystemCalls {
public:
    virtual ~SystemCalls() = default;

    virtual int MemoryFileCreate(const char* name, unsigned flags);
    virtual int Open(const char* path, int flags, mode_t mode);
    virtual ssize_t Write(int fd, const void* data, size_t size);
    virtual int Fsync(int fd);
    virtual int Close(int fd);
    virtual int Rename(const char* from, const char* to);
    virtual int Unlink(const char* path);
    virtual int MakeDirectory(const char* path, mode_t mode);
    // 0 when `path` names an existing file (of any kind), -1 with errno otherwise.
    virtual int Exists(const char* path);

    virtual void* DlOpen(const char* path, int flags);
    virtual void* DlSym(void* handle, const char* symbol);
    virtual int DlClose(void* handle);
    // The dynamic linker's text for its last failure ("" when none).
    virtual std::string DlError();

    static SystemCalls& Posix();
};

// Writes every byte, going on after short writes and EINTR. Returns 0, or -1 with errno (a write
// that makes no progress counts as EIO).
int WriteAll(SystemCalls& calls, int fd, std::span<const std::uint8_t> bytes);

// The text of an errno value ("No space left on device").
std::string ErrorText(int error);

// Owns a file descriptor and closes it through the seam it came from.
class FileHandle {
public:
    FileHandle() = default;
    FileHandle(SystemCalls& calls, int fd) : _calls(&calls), _fd(fd) {}
    FileHandle(FileHandle&& other) noexcept : _calls(other._calls), _fd(std::exchange(other._fd, -1)) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    ~FileHandle() { Reset(); }

    int Get() const noexcept { return _fd; }
    // Closes now and reports the close's result (0, or -1 with errno); the handle is empty after.
    int Close() noexcept;

private:
    void Reset() noexcept { Close(); }

    SystemCalls* _calls = nullptr;
    int _fd = -1;
};

}  // namespace platform::codeloader
