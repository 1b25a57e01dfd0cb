// FileEventShim: a library preloaded (LD_PRELOAD) into a player process that sees the file events of
// one folder, counts them, and on request records them or kills the process at one of them.
//
// It wraps the libc entry points that the engine's file calls use (open, openat, creat, write,
// pwrite, fsync, fdatasync, rename, renameat, unlink, unlinkat, mkdir, close) and passes each on to
// the next definition. Only paths inside FileEventsFolder, and descriptors opened on them, are
// seen; calls that libc makes internally (fopen, the standard streams) never reach a wrapper, so
// the player's own log file is not seen. The events are, in the order the process makes them: an
// open that may create (O_CREAT), each write, each fsync or fdatasync, rename, unlink and mkdir.
// Other opens and closes are no events but are still recorded, so a reader can follow descriptors.
//
// Environment, read once:
//   LAUNCHER_FILE_EVENTS_FOLDER   the folder (absolute); without it the shim only passes calls on
//   LAUNCHER_FILE_EVENTS_KILL_AT  event number (from 0): the process raises SIGKILL on itself just
//                                 before that event takes place, after writing one line to stderr
//                                 that names it ("file event <k>: <operation> <path>")
//   LAUNCHER_FILE_EVENTS_HALF     "1": when the event to kill at is a write, half of its bytes are
//                                 written first
//   LAUNCHER_FILE_EVENTS_RECORD   a file to record every call into (FileEventRecord.h has the
//                                 format); its bytes go to the same name + ".bytes"
//
// Thread safe: one lock serialises the calls it sees. Errors of the recording end the process,
// since a recording with holes would mislead the suite that reads it.
// The wrappers must be the plain definitions, not the header's checking inlines.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "tests/reliability/crash/FileEventRecord.h"

namespace {

using reliability::FileOperation;

template <typename Function>
Function* Next(const char* name) {
    static_assert(std::is_function_v<Function>);
    void* found = ::dlsym(RTLD_NEXT, name);
    if (found == nullptr) {
        std::fprintf(stderr, "file event shim: no next definition of %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Function*>(found);
}

#define NEXT(name)                                         \
    (*[] {                                                 \
        static auto* next = Next<decltype(::name)>(#name); \
        return next;                                       \
    }())

class Shim {
public:
    static Shim& Instance() {
        static Shim shim;
        return shim;
    }

    bool Active() const noexcept { return !_folder.empty(); }

    // The path relative to the folder ("." for the folder itself), or none when outside it.
    std::optional<std::string> Inside(int dirFd, const char* path) const {
        if (!Active() || path == nullptr) return std::nullopt;
        std::filesystem::path full(path);
        if (full.is_relative()) full = BaseOf(dirFd) / full;
        const auto relative = full.lexically_normal().lexically_relative(_folder);
        if (relative.empty() || *relative.begin() == "..") return std::nullopt;
        return relative.string();
    }

    // The path a descriptor was opened on, while it still refers to that file. Some closes never
    // reach a wrapper (closedir closes inside libc), so a number may since have been reused for
    // a file the shim never saw opened (a memfd); that use is no event.
    std::optional<std::string> Tracked(int fd) {
        std::lock_guard lock(_mutex);
        const auto found = _descriptors.find(fd);
        if (found == _descriptors.end()) return std::nullopt;
        struct stat status {};
        if (::fstat(fd, &status) != 0 || status.st_dev != found->second.Device ||
            status.st_ino != found->second.Inode) {
            _descriptors.erase(found);
            return std::nullopt;
        }
        return found->second.Path;
    }

    // Counts an event; kills the process first when it is the one to kill at. A write to kill at
    // lands half of `halfWrite` first.
    void Event(FileOperation operation, const std::string& path,
               const std::function<void()>& halfWrite = {}) {
        const long number = _events++;
        if (number != _killAt) return;
        std::fprintf(stderr, "file event %ld: %s %s\n", number, reliability::NameOf(operation), path.c_str());
        if (_half && halfWrite) halfWrite();
        ::kill(::getpid(), SIGKILL);
    }

    void Opened(int fd, const std::string& path) {
        struct stat status {};
        if (fd < 0 || ::fstat(fd, &status) != 0) return;
        std::lock_guard lock(_mutex);
        _descriptors[fd] = {path, status.st_dev, status.st_ino};
    }

    void Closed(int fd) {
        std::lock_guard lock(_mutex);
        _descriptors.erase(fd);
    }

    // Appends one record; `data` goes to the bytes file and the record names where.
    void Record(FileOperation operation, bool succeeded, std::initializer_list<std::string> fields,
                const void* data = nullptr, std::size_t size = 0) {
        if (_record < 0) return;
        std::string line = std::string(reliability::NameOf(operation)) + (succeeded ? "\tok" : "\tfailed");
        for (const auto& field : fields) line += "\t" + field;
        if (data != nullptr) {
            line += "\t" + std::to_string(_bytesWritten);
            WriteAll(_recordBytes, data, size);
            _bytesWritten += size;
        }
        line += "\n";
        WriteAll(_record, line.data(), line.size());
    }

    std::mutex& Lock() noexcept { return _callMutex; }

private:
    Shim() {
        if (const char* folder = std::getenv("LAUNCHER_FILE_EVENTS_FOLDER"))
            _folder = std::filesystem::path(folder).lexically_normal();
        if (const char* killAt = std::getenv("LAUNCHER_FILE_EVENTS_KILL_AT")) _killAt = std::atol(killAt);
        if (const char* half = std::getenv("LAUNCHER_FILE_EVENTS_HALF"))
            _half = std::string_view(half) == "1";
        if (const char* record = std::getenv("LAUNCHER_FILE_EVENTS_RECORD")) {
            _record = OpenRecord(record);
            _recordBytes = OpenRecord(std::string(record) + std::string(reliability::RecordBytesSuffix));
        }
    }

    static int OpenRecord(const std::string& path) {
        const int fd = NEXT(open)(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) Fail("cannot create the record file " + path);
        return fd;
    }

    static void WriteAll(int fd, const void* data, std::size_t size) {
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t done = NEXT(write)(fd, bytes, size);
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) Fail("cannot write the record");
            bytes += done;
            size -= static_cast<std::size_t>(done);
        }
    }

    [[noreturn]] static void Fail(const std::string& text) {
        std::fprintf(stderr, "file event shim: %s: %s\n", text.c_str(), std::strerror(errno));
        std::_Exit(121);
    }

    std::filesystem::path BaseOf(int dirFd) const {
        if (dirFd == AT_FDCWD) return std::filesystem::current_path();
        char target[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(dirFd);
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        return length > 0 ? std::filesystem::path(std::string(target, static_cast<std::size_t>(length)))
                          : std::filesystem::path();
    }

    std::filesystem::path _folder;
    long _killAt = -1;
    bool _half = false;
    int _record = -1;
    int _recordBytes = -1;
    std::size_t _bytesWritten = 0;
    long _events = 0;
    std::mutex _mutex;
    std::mutex _callMutex;
    struct Descriptor {
        std::string Path;
        dev_t Device = 0;
        ino_t Inode = 0;
    };
    std::unordered_map<int, Descriptor> _descriptors;
};

int OpenSeen(int dirFd, const char* path, int flags, mode_t mode,
             int (*open)(int, const char*, int, mode_t)) {
    Shim& shim = Shim::Instance();
    const auto inside = shim.Inside(dirFd, path);
    if (!inside) return open(dirFd, path, flags, mode);
    std::lock_guard lock(shim.Lock());
    const bool mayCreate = (flags & O_CREAT) != 0;
    if (mayCreate) shim.Event(FileOperation::Create, *inside);
    const int fd = open(dirFd, path, flags, mode);
    const int error = errno;
    shim.Opened(fd, *inside);
    shim.Record(mayCreate ? FileOperation::Create : FileOperation::Open, fd >= 0,
                {std::to_string(fd), std::to_string(flags), *inside});
    errno = error;
    return fd;
}

mode_t ModeOf(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

int PlainOpen(int, const char* path, int flags, mode_t mode) { return NEXT(open)(path, flags, mode); }
int AtOpen(int dirFd, const char* path, int flags, mode_t mode) {
    return NEXT(openat)(dirFd, path, flags, mode);
}

ssize_t WriteSeen(int fd, const void* data, std::size_t size, off_t offset, bool positioned) {
    Shim& shim = Shim::Instance();
    const auto path = shim.Active() ? shim.Tracked(fd) : std::nullopt;
    const auto write = [&](std::size_t count) {
        return positioned ? NEXT(pwrite)(fd, data, count, offset) : NEXT(write)(fd, data, count);
    };
    if (!path) return write(size);
    std::lock_guard lock(shim.Lock());
    const off_t at = positioned ? offset : ::lseek(fd, 0, SEEK_CUR);
    shim.Event(FileOperation::Write, *path, [&] { write(size / 2); });
    const ssize_t done = write(size);
    const int error = errno;
    const auto landed = static_cast<std::size_t>(std::max<ssize_t>(done, 0));
    shim.Record(FileOperation::Write, done >= 0,
                {std::to_string(fd), std::to_string(at), std::to_string(landed)}, data, landed);
    errno = error;
    return done;
}

int SyncSeen(int fd, int (*sync)(int)) {
    Shim& shim = Shim::Instance();
    const auto path = shim.Active() ? shim.Tracked(fd) : std::nullopt;
    if (!path) return sync(fd);
    std::lock_guard lock(shim.Lock());
    shim.Event(FileOperation::Sync, *path);
    const int result = sync(fd);
    const int error = errno;
    shim.Record(FileOperation::Sync, result == 0, {std::to_string(fd)});
    errno = error;
    return result;
}

// A call on one path: an event when the path is inside the folder, recorded when it succeeded.
template <typename Call>
int PathCallSeen(FileOperation operation, int dirFd, const char* path, Call call) {
    Shim& shim = Shim::Instance();
    const auto inside = shim.Inside(dirFd, path);
    if (!inside) return call();
    std::lock_guard lock(shim.Lock());
    shim.Event(operation, *inside);
    const int result = call();
    const int error = errno;
    shim.Record(operation, result == 0, {*inside});
    errno = error;
    return result;
}

int RenameSeen(int fromDir, const char* from, int toDir, const char* to, const std::function<int()>& call) {
    Shim& shim = Shim::Instance();
    const auto source = shim.Inside(fromDir, from);
    const auto target = shim.Inside(toDir, to);
    if (!source && !target) return call();
    if (!source || !target) {
        // The model of the folder cannot follow a file across its edge; no launch does that.
        std::fprintf(stderr, "file event shim: a rename across the folder's edge: %s -> %s\n", from, to);
        std::_Exit(122);
    }
    std::lock_guard lock(shim.Lock());
    shim.Event(FileOperation::Rename, *source + " -> " + *target);
    const int result = call();
    const int error = errno;
    shim.Record(FileOperation::Rename, result == 0, {*source, *target});
    errno = error;
    return result;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return OpenSeen(AT_FDCWD, path, flags, mode, PlainOpen);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return OpenSeen(AT_FDCWD, path, flags, mode, PlainOpen);
}

int openat(int dirFd, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return OpenSeen(dirFd, path, flags, mode, AtOpen);
}

int openat64(int dirFd, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return OpenSeen(dirFd, path, flags, mode, AtOpen);
}

int creat(const char* path, mode_t mode) {
    return OpenSeen(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode, PlainOpen);
}

ssize_t write(int fd, const void* data, size_t size) { return WriteSeen(fd, data, size, 0, false); }
ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    return WriteSeen(fd, data, size, offset, true);
}
ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
    return WriteSeen(fd, data, size, offset, true);
}

int fsync(int fd) { return SyncSeen(fd, NEXT(fsync)); }
int fdatasync(int fd) { return SyncSeen(fd, NEXT(fdatasync)); }

int close(int fd) {
    Shim& shim = Shim::Instance();
    if (shim.Active() && shim.Tracked(fd)) {
        std::lock_guard lock(shim.Lock());
        shim.Closed(fd);
        shim.Record(FileOperation::Close, true, {std::to_string(fd)});
    }
    return NEXT(close)(fd);
}

int rename(const char* from, const char* to) {
    return RenameSeen(AT_FDCWD, from, AT_FDCWD, to, [&] { return NEXT(rename)(from, to); });
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    return RenameSeen(fromDir, from, toDir, to, [&] { return NEXT(renameat)(fromDir, from, toDir, to); });
}

int unlink(const char* path) {
    return PathCallSeen(FileOperation::Unlink, AT_FDCWD, path, [&] { return NEXT(unlink)(path); });
}

int unlinkat(int dirFd, const char* path, int flags) {
    return PathCallSeen(FileOperation::Unlink, dirFd, path,
                        [&] { return NEXT(unlinkat)(dirFd, path, flags); });
}

int mkdir(const char* path, mode_t mode) {
    return PathCallSeen(FileOperation::MakeFolder, AT_FDCWD, path, [&] { return NEXT(mkdir)(path, mode); });
}

}  // extern "C"
