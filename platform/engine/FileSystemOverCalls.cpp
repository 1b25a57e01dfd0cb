#include "platform/engine/FileSystemOverCalls.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace platform::engine {

namespace {

std::filesystem::path TemporaryName(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    return path.string() + std::string(TemporaryMarker) + std::to_string(::getpid()) + "_" +
           std::to_string(counter++);
}

}  // namespace

bool FileSystemOverCalls::Exists(const std::filesystem::path& path) {
    struct stat status {};
    return _calls.Stat(path, status) == 0;
}

std::vector<std::uint8_t> FileSystemOverCalls::ReadAll(const std::filesystem::path& path) {
    FileDescriptor fd = Open(path, O_RDONLY | O_CLOEXEC, "open");
    struct stat status {};
    if (_calls.Stat(path, status) != 0) throw FileSystemError("stat", path, errno);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t got = ReadSome(fd.Get(), bytes.data() + done, bytes.size() - done, path);
        if (got == 0) break;
        done += got;
    }
    // A file that grew since the stat is read on through a small buffer; the usual file just meets
    // its end there, so nothing is reallocated or copied.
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
    FileDescriptor fd = Open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, "create");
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
