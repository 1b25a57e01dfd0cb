#include "platform/engine/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace platform::engine {

FileSystemError::FileSystemError(std::string_view operation, const std::filesystem::path& path, int error)
    : std::runtime_error(std::string(operation) + " '" + path.string() + "': " + std::strerror(error)),
      _error(error) {}

bool MatchesPattern(std::string_view name, std::string_view pattern) noexcept {
    // Iterative wildcard match with one backtrack point: linear in practice, never recursive.
    std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : _fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (_fd >= 0) ::close(_fd);
    }
    int Get() const noexcept { return _fd; }
    int Release() noexcept { return std::exchange(_fd, -1); }

private:
    int _fd;
};

void WriteFully(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            throw FileSystemError("write", path, errno);
        }
        done += static_cast<std::size_t>(written);
    }
}

std::size_t ReadSome(int fd, std::uint8_t* target, std::size_t count, const std::filesystem::path& path) {
    while (true) {
        const ssize_t got = ::read(fd, target, count);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw FileSystemError("read", path, errno);
    }
}

// Fills `bytes` from `offset` on until it is full or the file ends; returns the bytes held.
std::size_t ReadInto(int fd, std::vector<std::uint8_t>& bytes, std::size_t offset, const std::filesystem::path& path) {
    while (offset < bytes.size()) {
        const std::size_t got = ReadSome(fd, bytes.data() + offset, bytes.size() - offset, path);
        if (got == 0) break;
        offset += got;
    }
    return offset;
}

void SyncFolder(const std::filesystem::path& folder) {
    FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() < 0) throw FileSystemError("open folder", folder, errno);
    if (::fsync(fd.Get()) != 0) throw FileSystemError("fsync folder", folder, errno);
}

std::filesystem::path TemporaryName(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    return path.string() + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

class PosixFileSystem final : public FileSystem {
public:
    bool Exists(const std::filesystem::path& path) override {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0;
    }

    std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) override {
        FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.Get() < 0) throw FileSystemError("open", path, errno);
        struct stat info {};
        if (::fstat(fd.Get(), &info) != 0) throw FileSystemError("stat", path, errno);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
        std::size_t done = ReadInto(fd.Get(), bytes, 0, path);
        // A file that grew since the stat is read on through a small buffer; the usual file just
        // meets its end there, so nothing is reallocated or copied.
        std::uint8_t probe[4096];
        while (true) {
            const std::size_t got = ReadSome(fd.Get(), probe, sizeof probe, path);
            if (got == 0) break;
            bytes.resize(done);
            bytes.insert(bytes.end(), probe, probe + got);
            done += got;
        }
        bytes.resize(done);
        return bytes;
    }

    void WriteAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override {
        const auto temporary = TemporaryName(path);
        FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (fd.Get() < 0) throw FileSystemError("create", temporary, errno);
        try {
            WriteFully(fd.Get(), bytes, temporary);
            // A failed fsync is never retried: the page cache may have dropped the dirty pages,
            // so the file is given up instead of trusted.
            if (::fsync(fd.Get()) != 0) throw FileSystemError("fsync", temporary, errno);
            if (::close(fd.Release()) != 0) throw FileSystemError("close", temporary, errno);
            if (::rename(temporary.c_str(), path.c_str()) != 0) throw FileSystemError("rename", path, errno);
        } catch (...) {
            ::unlink(temporary.c_str());
            throw;
        }
        SyncFolder(path.parent_path());
    }

    std::vector<std::string> List(const std::filesystem::path& folder, std::string_view pattern) override {
        std::vector<std::string> names;
        std::error_code error;
        std::filesystem::directory_iterator it(folder, error);
        if (error) throw FileSystemError("list", folder, error.value());
        for (const auto& entry : it) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file(error) && MatchesPattern(name, pattern)) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    void Delete(const std::filesystem::path& path) override {
        if (::unlink(path.c_str()) != 0) throw FileSystemError("delete", path, errno);
    }

    void CreateDirectories(const std::filesystem::path& path) override {
        std::error_code error;
        std::filesystem::create_directories(path, error);
        if (error) throw FileSystemError("create folder", path, error.value());
    }
};

}  // namespace

FileSystem& RealFileSystem() {
    static PosixFileSystem instance;
    return instance;
}

}  // namespace platform::engine
