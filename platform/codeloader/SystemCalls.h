// SystemCalls: the code loader's seam to the operating system beyond the file system: memory files,
// their seals, and the dynamic linker. (Files, such as the kept symbol images, go through the engine's
// FileSystem.)
//
// Each member makes exactly one call with the POSIX contract of that call: a negative result (or a
// null handle) means failure with the reason in errno, or for the dynamic linker in DlError(). A
// memory file is written and closed through the DescriptorCalls members, so the engine's
// FileDescriptor owns it and WriteFully fills it. The base class makes the real calls; a test
// derives from it and overrides one member to inject a failure (EMFILE, EINTR, a short write, a
// refused dlopen) into an otherwise real run. Posix() is the process-wide instance the loader uses
// unless it is given another; it has no state.
#pragma once

#include <string>

#include "platform/engine/DescriptorCalls.h"

namespace platform::codeloader {

class SystemCalls : public platform::engine::DescriptorCalls {
public:
    virtual int MemoryFileCreate(const char* name, unsigned flags);
    // fcntl(fd, F_ADD_SEALS, seals): on success the memory file refuses, for good and through every
    // descriptor and "/proc/<pid>/fd" path of it, what the seals name. Needs a memory file created
    // with MFD_ALLOW_SEALING; F_SEAL_WRITE fails with EBUSY while a shared writable mapping exists.
    virtual int AddSeals(int fd, int seals);
    // ftruncate(2), which gives a fresh memory file its length.
    virtual int Truncate(int fd, off_t length);
    // mmap(2) of a memory file's first `length` bytes, shared and writable: the address, or
    // MAP_FAILED. The seal against writes fails while such a mapping exists.
    virtual void* MapForWriting(int fd, std::size_t length);
    virtual int Unmap(void* address, std::size_t length);
    // madvise(2) with MADV_DONTNEED on part of a memory file's shared mapping: the pages leave the
    // mapping and stay in the memory file with what was written to them.
    virtual int DropPages(void* address, std::size_t length);
    ssize_t Write(int fd, const void* data, std::size_t size) override;
    int Close(int fd) override;

    virtual void* DlOpen(const char* path, int flags);
    virtual void* DlSym(void* handle, const char* symbol);
    virtual int DlClose(void* handle);
    // The dynamic linker's text for its last failure ("" when none).
    virtual std::string DlError();

    static SystemCalls& Posix();
};

// The text of an errno value ("No space left on device").
std::string ErrorText(int error);

}  // namespace platform::codeloader
