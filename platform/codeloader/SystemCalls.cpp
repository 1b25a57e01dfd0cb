#include "platform/codeloader/SystemCalls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace platform::codeloader {

int SystemCalls::MemoryFileCreate(const char* name, unsigned flags) { return ::memfd_create(name, flags); }

int SystemCalls::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

ssize_t SystemCalls::Write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }

int SystemCalls::Fsync(int fd) { return ::fsync(fd); }

int SystemCalls::Close(int fd) { return ::close(fd); }

int SystemCalls::Rename(const char* from, const char* to) { return std::rename(from, to); }

int SystemCalls::Unlink(const char* path) { return ::unlink(path); }

int SystemCalls::MakeDirectory(const char* path, mode_t mode) { return ::mkdir(path, mode); }

int SystemCalls::Exists(const char* path) {
    struct stat status {};
    return ::stat(path, &status);
}

void* SystemCalls::DlOpen(const char* path, int flags) { return ::dlopen(path, flags); }

void* SystemCalls::DlSym(void* handle, const char* symbol) { return ::dlsym(handle, symbol); }

int SystemCalls::DlClose(void* handle) { return ::dlclose(handle); }

std::string SystemCalls::DlError() {
    const char* text = ::dlerror();
    return text == nullptr ? std::string() : std::string(text);
}

int WriteAll(SystemCalls& calls, int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = calls.Write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return -1;
        if (written == 0) {
            errno = EIO;
            return -1;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return 0;
}

std::string ErrorText(int error) { return std::generic_category().message(error); }

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        Reset();
        _calls = other._calls;
        _fd = std::exchange(other._fd, -1);
    }
    return *this;
}

int FileHandle::Close() noexcept {
    if (_fd < 0) return 0;
    return _calls->Close(std::exchange(_fd, -1));
}

SystemCalls& SystemCalls::Posix() {
    static SystemCalls calls;
    return calls;
}

}  // namespace platform::codeloader
