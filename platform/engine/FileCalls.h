// FileCalls: the single file calls the file system is made of, one member per operating-system call.
//
// FileSystemOverCalls builds every FileSystem operation out of these, so a test double that wraps
// RealFileCalls() sees, counts and can fail each call a run makes (a full disk at the third write,
// a failed fsync, a torn write) while the files stay real. Each member has the POSIX contract of its
// namesake: a negative result means failure with the reason in errno, and nothing else is reported.
// Open passes its flags through untouched: FileSystemOverCalls asks for O_NOFOLLOW, O_NONBLOCK and
// O_EXCL where a planted file must not be followed, waited on or written through.
// RealFileCalls() makes the calls; it keeps no state and is thread safe.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/DescriptorCalls.h"

namespace platform::engine {

struct FolderEntry {
    std::string Name;
    bool IsRegularFile = false;  // following a symbolic link
};

class FileCalls : public DescriptorCalls {
public:
    virtual int Open(const std::filesystem::path& path, int flags, mode_t mode) = 0;
    virtual ssize_t Read(int fd, void* target, std::size_t size) = 0;
    virtual int Sync(int fd) = 0;
    // flock(2) with LOCK_EX | LOCK_NB: fails with EWOULDBLOCK while another open file holds it.
    virtual int Lock(int fd) = 0;
    virtual int Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual int Unlink(const std::filesystem::path& path) = 0;
    virtual int MakeDirectory(const std::filesystem::path& path, mode_t mode) = 0;
    // stat(2): follows a symbolic link.
    virtual int Stat(const std::filesystem::path& path, struct stat& status) = 0;
    // fstat(2): what an open descriptor is, which no rename or planted link can change after the
    // open (a stat by path could be about another file by then).
    virtual int FileStatus(int fd, struct stat& status) = 0;
    // Fills `entries` with the entries directly in `folder` (no "." or ".."), in no particular order.
    virtual int List(const std::filesystem::path& folder, std::vector<FolderEntry>& entries) = 0;
    // mmap(2) of the first `length` bytes of an open file, read-only and private: the address, or
    // MAP_FAILED with the reason in errno. Pages are read in as they are first touched.
    virtual void* MapReadOnly(int fd, std::size_t length) = 0;
    // munmap(2).
    virtual int Unmap(void* address, std::size_t length) = 0;
    // madvise(2) with MADV_DONTNEED on part of a read-only mapping: its pages stop counting
    // towards the process, and reading them again reads the file again.
    virtual int DropPages(void* address, std::size_t length) = 0;
};

FileCalls& RealFileCalls();

}  // namespace platform::engine
