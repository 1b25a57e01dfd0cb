#include "platform/codeloader/SystemCalls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <system_error>

namespace platform::codeloader {

int SystemCalls::MemoryFileCreate(const char* name, unsigned flags) { return ::memfd_create(name, flags); }

int SystemCalls::AddSeals(int fd, int seals) { return ::fcntl(fd, F_ADD_SEALS, seals); }

int SystemCalls::Truncate(int fd, off_t length) { return ::ftruncate(fd, length); }

void* SystemCalls::MapForWriting(int fd, std::size_t length) {
    return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
}

int SystemCalls::Unmap(void* address, std::size_t length) { return ::munmap(address, length); }

int SystemCalls::DropPages(void* address, std::size_t length) {
    return ::madvise(address, length, MADV_DONTNEED);
}

ssize_t SystemCalls::Write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }

int SystemCalls::Close(int fd) { return ::close(fd); }

void* SystemCalls::DlOpen(const char* path, int flags) { return ::dlopen(path, flags); }

void* SystemCalls::DlSym(void* handle, const char* symbol) { return ::dlsym(handle, symbol); }

int SystemCalls::DlClose(void* handle) { return ::dlclose(handle); }

// Reading the text clears it in the dynamic linker, so a second call without a new failure gives
// "". Call it once per failure and keep the copy.
std::string SystemCalls::DlError() {
    const char* text = ::dlerror();
    return text == nullptr ? std::string() : std::string(text);
}

std::string ErrorText(int error) { return std::generic_category().message(error); }

SystemCalls& SystemCalls::Posix() {
    // Built on the first call, which C++ makes safe between threads.
    static SystemCalls calls;
    return calls;
}

}  // namespace platform::codeloader
