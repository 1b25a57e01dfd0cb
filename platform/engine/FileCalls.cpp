/*
 * Passes each file operation to a single system or C library call and hands back its result and
 * errno unchanged. Listing a folder is the exception: it walks a std::filesystem iterator and
 * converts its error code to the same -1 and errno form. Nothing is retried here, so short reads,
 * short writes and EINTR reach the caller. A single stateless object serves all callers.
 */
#include "platform/engine/FileCalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace platform::engine {

namespace {

class PosixFileCalls final : public FileCalls {
public:
    ssize_t Write(int fd, const void* data, std::size_t size) override { return ::write(fd, data, size); }
    int Close(int fd) override { return ::close(fd); }
    int Open(const std::filesystem::path& path, int flags, mode_t mode) override {
        return ::open(path.c_str(), flags, mode);
    }
    ssize_t Read(int fd, void* target, std::size_t size) override { return ::read(fd, target, size); }
    int Sync(int fd) override { return ::fsync(fd); }
    int Lock(int fd) override { return ::flock(fd, LOCK_EX | LOCK_NB); }
    int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return std::rename(from.c_str(), to.c_str());
    }
    int Unlink(const std::filesystem::path& path) override { return ::unlink(path.c_str()); }
    int MakeDirectory(const std::filesystem::path& path, mode_t mode) override {
        return ::mkdir(path.c_str(), mode);
    }
    int Stat(const std::filesystem::path& path, struct stat& status) override {
        return ::stat(path.c_str(), &status);
    }
    int FileStatus(int fd, struct stat& status) override { return ::fstat(fd, &status); }
    // Entries are appended without clearing the vector, and those found before a failure stay in
    // it.
    int List(const std::filesystem::path& folder, std::vector<FolderEntry>& entries) override {
        std::error_code error;
        std::filesystem::directory_iterator it(folder, error);
        // The error_code overloads keep filesystem errors from being thrown; a failed step sets
        // `error` and ends the loop.
        for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            // A separate code, so an entry that vanished or a dangling link counts as not regular
            // instead of ending the whole listing.
            std::error_code ignored;
            entries.push_back({it->path().filename().string(), it->is_regular_file(ignored)});
        }
        if (!error) return 0;
        errno = error.value();
        return -1;
    }
    void* MapReadOnly(int fd, std::size_t length) override {
        // The mapping outlives the descriptor, which may be closed afterwards; a length of 0 fails
        // with EINVAL.
        return ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    int Unmap(void* address, std::size_t length) override { return ::munmap(address, length); }
    int DropPages(void* address, std::size_t length) override {
        return ::madvise(address, length, MADV_DONTNEED);
    }
};

}  // namespace

FileCalls& RealFileCalls() {
    static PosixFileCalls calls;
    return calls;
}

}  // namespace platform::engine
