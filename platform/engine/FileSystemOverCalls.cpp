#include "platform/engine/FileSystemOverCalls.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace platform::engine {

namespace {

// What a file that is not a regular one is, for the refusal's text.
std::string_view KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "of an unknown kind";
}

FileSystemError TooLarge(const std::filesystem::path& path, std::size_t maxBytes) {
    return FileSystemError("read", path, EFBIG, "larger than " + std::to_string(maxBytes) + " bytes");
}

std::filesystem::path TemporaryName(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    return path.string() + std::string(TemporaryMarker) + std::to_string(::getpid()) + "_" +
           std::to_string(counter++);
}

// Without O_APPEND: a write goes where the descriptor stands, after the bytes read at the open or
// at the start of a file emptied by a truncating open, so every write's offset is the one the
// descriptor reports.
constexpr int AppendFlags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

class AppendingFileOverCalls final : public AppendingFile {
public:
    AppendingFileOverCalls(FileCalls& calls, FileDescriptor fd, std::filesystem::path path,
                           std::vector<std::uint8_t> kept) noexcept
        : _calls(calls), _fd(std::move(fd)), _path(std::move(path)), _kept(std::move(kept)) {}

    std::vector<std::uint8_t> TakeKept() noexcept override { return std::exchange(_kept, {}); }
    void Append(std::span<const std::uint8_t> bytes) override {
        if (const int error = WriteFully(_calls, _fd.Get(), bytes))
            throw FileSystemError("write", _path, error);
    }
    // A truncating open rather than ftruncate: the lock passes from the old descriptor to the new
    // one, and the cut is an open that the file's other observers see as one.
    void Empty() override {
        _kept.clear();
        FileDescriptor emptied(_calls, _calls.Open(_path, AppendFlags | O_TRUNC, 0644));
        if (emptied.Get() < 0) throw FileSystemError("create", _path, errno);
        _fd = std::move(emptied);
        if (_calls.Lock(_fd.Get()) != 0) throw FileSystemError("lock", _path, errno);
    }
    void Sync() override {
        if (_calls.Sync(_fd.Get()) != 0) throw FileSystemError("fsync", _path, errno);
    }
    void Close() override {
        if (const int error = _fd.Close()) throw FileSystemError("close", _path, error);
    }

private:
    FileCalls& _calls;
    FileDescriptor _fd;
    std::filesystem::path _path;
    std::vector<std::uint8_t> _kept;
};

class AppendOnlyFileOverCalls final : public AppendOnlyFile {
public:
    AppendOnlyFileOverCalls(FileCalls& calls, FileDescriptor fd, std::filesystem::path path) noexcept
        : _calls(calls), _fd(std::move(fd)), _path(std::move(path)) {}

    void Append(std::span<const std::uint8_t> bytes) override {
        if (const int error = WriteFully(_calls, _fd.Get(), bytes))
            throw FileSystemError("write", _path, error);
    }

private:
    FileCalls& _calls;
    FileDescriptor _fd;
    std::filesystem::path _path;
};

}  // namespace

bool FileSystemOverCalls::Exists(const std::filesystem::path& path) {
    struct stat status {};
    return _calls.Stat(path, status) == 0;
}

std::vector<std::uint8_t> FileSystemOverCalls::ReadAll(const std::filesystem::path& path,
                                                       std::size_t maxBytes) {
    FileDescriptor fd = OpenToRead(path);
    std::vector<std::uint8_t> bytes(RegularFileSize(fd.Get(), path, maxBytes));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t got = ReadSome(fd.Get(), bytes.data() + done, bytes.size() - done, path);
        if (got == 0) break;
        done += got;
    }
    // A file that grew since the fstat is read on through a small buffer, never more than one byte
    // past the limit, so a file that keeps growing is refused instead of followed; the usual file
    // just meets its end there, so nothing is reallocated or copied.
    std::uint8_t probe[4096];
    while (true) {
        const std::size_t room = maxBytes - done < sizeof probe ? maxBytes - done + 1 : sizeof probe;
        const std::size_t got = ReadSome(fd.Get(), probe, room, path);
        if (got == 0) break;
        if (got > maxBytes - done) throw TooLarge(path, maxBytes);
        bytes.resize(done);
        bytes.insert(bytes.end(), probe, probe + got);
        done += got;
    }
    bytes.resize(done);
    return bytes;
}

FileMapping FileSystemOverCalls::MapReadOnly(const std::filesystem::path& path, std::size_t maxBytes) {
    FileDescriptor fd = OpenToRead(path);
    const std::size_t length = RegularFileSize(fd.Get(), path, maxBytes);
    // The system refuses to map nothing; an empty file needs no memory.
    if (length == 0) return {};
    void* address = _calls.MapReadOnly(fd.Get(), length);
    if (address == MAP_FAILED) throw FileSystemError("map", path, errno);
    return FileMapping(_calls, address, length);
}

bool FileSystemOverCalls::HoldsExactly(const std::filesystem::path& path,
                                       std::span<const std::uint8_t> bytes) {
    FileDescriptor fd = OpenToRead(path);
    struct stat status {};
    if (_calls.FileStatus(fd.Get(), status) != 0) throw FileSystemError("fstat", path, errno);
    if (!S_ISREG(status.st_mode)) {
        throw FileSystemError("read", path, EINVAL,
                              "not a regular file (" + std::string(KindOf(status.st_mode)) + ")");
    }
    if (static_cast<std::uintmax_t>(status.st_size) != bytes.size()) return false;
    // Compared a chunk at a time: a warm launch checks its symbol files this way, and holding a
    // copy of each would cost its allocation and page faults on every start.
    std::uint8_t chunk[64 * 1024];
    for (std::size_t done = 0;;) {
        const std::size_t got = ReadSome(fd.Get(), chunk, sizeof chunk, path);
        if (got == 0) return done == bytes.size();
        if (got > bytes.size() - done || std::memcmp(chunk, bytes.data() + done, got) != 0) return false;
        done += got;
    }
}

void FileSystemOverCalls::WriteAtomically(const std::filesystem::path& path,
                                          std::span<const std::uint8_t> bytes) {
    const auto temporary = TemporaryName(path);
    try {
        WriteTemporary(temporary, path, bytes);
    } catch (...) {
        _calls.Unlink(temporary);
        throw;
    }
    SyncFolder(path.parent_path());
}

std::unique_ptr<AppendingFile> FileSystemOverCalls::OpenToAppend(const std::filesystem::path& path,
                                                                 std::size_t maxKept) {
    // O_NONBLOCK keeps a FIFO planted under the name from holding the open.
    FileDescriptor fd(_calls, _calls.Open(path, AppendFlags, 0644));
    if (fd.Get() < 0) {
        if (errno == ELOOP)
            throw FileSystemError("open", path, ELOOP, "a symbolic link, which is not followed");
        throw FileSystemError("open", path, errno);
    }
    RegularFileSize(fd.Get(), path, std::numeric_limits<std::size_t>::max());
    if (_calls.Lock(fd.Get()) != 0) throw FileSystemError("lock", path, errno);
    auto kept = ReadRest(fd.Get(), path, maxKept);
    auto file = std::make_unique<AppendingFileOverCalls>(
        _calls, std::move(fd), path, kept ? std::move(*kept) : std::vector<std::uint8_t>{});
    if (!kept) file->Empty();
    return file;
}

std::unique_ptr<AppendOnlyFile> FileSystemOverCalls::OpenAppendOnly(const std::filesystem::path& path) {
    // O_APPEND puts each write at the end of what every process wrote; O_NONBLOCK keeps a FIFO
    // planted under the name from holding the open (without a reader it fails it at once).
    FileDescriptor fd(
        _calls,
        _calls.Open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                    0644));
    if (fd.Get() < 0) {
        if (errno == ELOOP)
            throw FileSystemError("open", path, ELOOP, "a symbolic link, which is not followed");
        throw FileSystemError("open", path, errno);
    }
    RegularFileSize(fd.Get(), path, std::numeric_limits<std::size_t>::max());
    return std::make_unique<AppendOnlyFileOverCalls>(_calls, std::move(fd), path);
}

std::optional<std::vector<std::uint8_t>> FileSystemOverCalls::ReadRest(int fd,
                                                                       const std::filesystem::path& path,
                                                                       std::size_t maxBytes) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[64 * 1024];
    while (true) {
        const std::size_t got = ReadSome(fd, chunk, sizeof chunk, path);
        if (got == 0) return bytes;
        if (got > maxBytes - bytes.size()) return std::nullopt;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

void FileSystemOverCalls::RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (_calls.Rename(from, to) != 0) throw FileSystemError("rename", to, errno);
    SyncFolder(to.parent_path());
}

std::vector<std::string> FileSystemOverCalls::List(const std::filesystem::path& folder,
                                                   std::string_view pattern) {
    std::vector<FolderEntry> entries;
    if (_calls.List(folder, entries) != 0) throw FileSystemError("list", folder, errno);
    std::vector<std::string> names;
    for (auto& entry : entries)
        if (entry.IsRegularFile && MatchesPattern(entry.Name, pattern))
            names.push_back(std::move(entry.Name));
    std::sort(names.begin(), names.end());
    return names;
}

void FileSystemOverCalls::Delete(const std::filesystem::path& path) {
    if (_calls.Unlink(path) != 0) throw FileSystemError("delete", path, errno);
}

void FileSystemOverCalls::CreateDirectories(const std::filesystem::path& path) {
    // The folder itself first: on a warm start it exists and one call settles it. Depth bounds the
    // recursion.
    if (_calls.MakeDirectory(path, 0755) == 0) return;
    if (errno == ENOENT && path.has_relative_path() && path.parent_path() != path) {
        CreateDirectories(path.parent_path());
        if (_calls.MakeDirectory(path, 0755) == 0) return;
    }
    if (errno != EEXIST) throw FileSystemError("create folder", path, errno);
    struct stat status {};
    if (_calls.Stat(path, status) != 0) throw FileSystemError("stat", path, errno);
    if (!S_ISDIR(status.st_mode)) throw FileSystemError("create folder", path, ENOTDIR);
}

FileDescriptor FileSystemOverCalls::Open(const std::filesystem::path& path, int flags,
                                         std::string_view operation) {
    FileDescriptor fd(_calls, _calls.Open(path, flags, 0644));
    if (fd.Get() < 0) throw FileSystemError(operation, path, errno);
    return fd;
}

FileDescriptor FileSystemOverCalls::OpenToRead(const std::filesystem::path& path) {
    // O_NONBLOCK makes the open of a FIFO without a writer return at once instead of waiting for
    // one; it stays set, as it changes nothing for the regular file that is all ReadAll reads.
    FileDescriptor fd(_calls,
                      _calls.Open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0));
    if (fd.Get() >= 0) return fd;
    if (errno == ELOOP) throw FileSystemError("open", path, ELOOP, "a symbolic link, which is not followed");
    throw FileSystemError("open", path, errno);
}

std::size_t FileSystemOverCalls::RegularFileSize(int fd, const std::filesystem::path& path,
                                                 std::size_t maxBytes) {
    struct stat status {};
    if (_calls.FileStatus(fd, status) != 0) throw FileSystemError("fstat", path, errno);
    if (!S_ISREG(status.st_mode)) {
        throw FileSystemError("read", path, EINVAL,
                              "not a regular file (" + std::string(KindOf(status.st_mode)) + ")");
    }
    if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) throw TooLarge(path, maxBytes);
    return static_cast<std::size_t>(status.st_size);
}

std::size_t FileSystemOverCalls::ReadSome(int fd, std::uint8_t* target, std::size_t count,
                                          const std::filesystem::path& path) {
    while (true) {
        const ssize_t got = _calls.Read(fd, target, count);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw FileSystemError("read", path, errno);
    }
}

void FileSystemOverCalls::WriteTemporary(const std::filesystem::path& temporary,
                                         const std::filesystem::path& path,
                                         std::span<const std::uint8_t> bytes) {
    FileDescriptor fd = Open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, "create");
    if (const int error = WriteFully(_calls, fd.Get(), bytes))
        throw FileSystemError("write", temporary, error);
    // A failed fsync is never retried: the page cache may have dropped the dirty pages, so the
    // file is given up instead of trusted.
    if (_calls.Sync(fd.Get()) != 0) throw FileSystemError("fsync", temporary, errno);
    if (const int error = fd.Close()) throw FileSystemError("close", temporary, error);
    if (_calls.Rename(temporary, path) != 0) throw FileSystemError("rename", path, errno);
}

void FileSystemOverCalls::SyncFolder(const std::filesystem::path& folder) {
    const std::filesystem::path name = folder.empty() ? "." : folder;
    FileDescriptor fd = Open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC, "open folder");
    if (_calls.Sync(fd.Get()) != 0) throw FileSystemError("fsync folder", name, errno);
}

}  // namespace platform::engine
