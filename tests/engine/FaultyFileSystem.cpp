/*
 * Runs the engine's real file logic over a layer of file calls that can be counted and made to
 * fail. The public file operations forward to _files, which works through the nested Calls object;
 * there a call is logged, checked against the armed faults and the limits, and otherwise handed to
 * the real calls. Tests set faults and limits and read back the log through the remaining members.
 * Calls holds all the shared state under one mutex, which its file calls, the setters and the
 * queries each take for themselves, so the forwarding members must not hold it.
 */
#include "tests/engine/FaultyFileSystem.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>

namespace testing_support {

using platform::engine::FileCalls;
using platform::engine::FolderEntry;
using platform::engine::RealFileCalls;

// The names follow the system calls, except for "list". The switch has no default, so a compiler
// that warns about unhandled enumerators can point out a new kind; "unknown" is left for a value
// outside the enumeration.
std::string_view ToString(FileCall kind) noexcept {
    switch (kind) {
        case FileCall::Open:
            return "open";
        case FileCall::Read:
            return "read";
        case FileCall::Write:
            return "write";
        case FileCall::Sync:
            return "fsync";
        case FileCall::Lock:
            return "flock";
        case FileCall::Close:
            return "close";
        case FileCall::Rename:
            return "rename";
        case FileCall::Unlink:
            return "unlink";
        case FileCall::MakeDirectory:
            return "mkdir";
        case FileCall::Stat:
            return "stat";
        case FileCall::FileStatus:
            return "fstat";
        case FileCall::List:
            return "list";
        case FileCall::Map:
            return "mmap";
        case FileCall::Unmap:
            return "munmap";
        case FileCall::DropPages:
            return "madvise";
    }
    return "unknown";
}

namespace {

// One armed fault and its progress. The setters below fill it by position, so the order of the
// fields matters.
struct Fault {
    std::optional<FileCall> Kind;  // none: a call of any kind
    // Counted from 1: Seen is raised before it is compared, so a one-time fault with 0 does not
    // fire.
    std::size_t Nth;
    int Error;
    // A plain substring, not a pattern; empty matches any path, including the empty path of an
    // unknown descriptor.
    std::string PathPart;
    std::optional<std::size_t> KeptBytes;  // a torn write
    bool Lasting = false;                  // fails every matching call from the n-th on
    // Matching calls so far, including those logged before the fault was armed.
    std::size_t Seen = 0;
    bool Fired = false;
};

// Fails the way a system call does, so the code above reads the chosen reason from errno.
int Failed(int error) {
    errno = error;
    return -1;
}

}  // namespace

// The double of the file calls: each member records its event, asks the faults, and otherwise
// makes the real call.
class FaultyFileSystem::Calls final : public FileCalls {
public:
    // Faults are asked before the limits, so a failed or torn write neither obeys WriteLimit nor
    // draws on SpaceLeft.
    ssize_t Write(int fd, const void* data, std::size_t size) override {
        std::lock_guard lock(Mutex);
        const Fault* fault = Record(FileCall::Write, PathOf(fd));
        if (fault && !fault->KeptBytes) return Failed(fault->Error);
        if (fault) {
            // With 8 bytes to write and 3 kept, 3 reach the file and the caller still sees -1 with
            // the fault's errno. If the real write itself fails, its own errno stands.
            const ssize_t written = _real.Write(fd, data, std::min(size, *fault->KeptBytes));
            return written < 0 ? written : Failed(fault->Error);
        }
        // A used-up quota has to fail here: handing on 0 bytes would come back as a write of
        // nothing rather than as an error.
        if (SpaceLeft && *SpaceLeft == 0) return Failed(ENOSPC);
        std::size_t handed = WriteLimit != 0 ? std::min(size, WriteLimit) : size;
        // With 9 bytes of space, a write of 8 leaves 1, the next write of 8 is cut to 1, and the
        // one after that gets ENOSPC.
        if (SpaceLeft) handed = std::min(handed, *SpaceLeft);
        const ssize_t written = _real.Write(fd, data, handed);
        // Charges what was really written, so a short or failed real write does not use up space
        // it never took.
        if (SpaceLeft && written > 0) *SpaceLeft -= static_cast<std::size_t>(written);
        return written;
    }
    int Close(int fd) override {
        std::lock_guard lock(Mutex);
        // The path has to be looked up before the next line forgets the descriptor.
        const Fault* fault = Record(FileCall::Close, PathOf(fd));
        OpenPaths.erase(fd);
        const int result = _real.Close(fd);
        // errno is set after the real close, which could otherwise overwrite the chosen error.
        return fault ? Failed(fault->Error) : result;
    }
    int Open(const std::filesystem::path& path, int flags, mode_t mode) override {
        std::lock_guard lock(Mutex);
        if (const Fault* fault = Record(FileCall::Open, path.string())) return Failed(fault->Error);
        const int fd = _real.Open(path, flags, mode);
        // Later calls carry just the descriptor; this entry is what gives them a path to log and
        // match, and what OpenDescriptors() counts.
        if (fd >= 0) OpenPaths[fd] = path.string();
        return fd;
    }
    ssize_t Read(int fd, void* target, std::size_t size) override {
        std::lock_guard lock(Mutex);
        if (const Fault* fault = Record(FileCall::Read, PathOf(fd))) return Failed(fault->Error);
        return _real.Read(fd, target, size);
    }
    int Sync(int fd) override {
        std::lock_guard lock(Mutex);
        if (const Fault* fault = Record(FileCall::Sync, PathOf(fd))) return Failed(fault->Error);
        return _real.Sync(fd);
    }
    int Lock(int fd) override {
        std::lock_guard lock(Mutex);
        if (const Fault* fault = Record(FileCall::Lock, PathOf(fd))) return Failed(fault->Error);
        return _real.Lock(fd);
    }
    int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        std::lock_guard lock(Mutex);
        // Both names go into one event, so a fault's path part can match either side of the
        // rename.
        if (const Fault* fault = Record(FileCall::Rename, from.string() + " -> " + to.string()))
            return Failed(fault->Error);
        return _real.Rename(from, to);
    }
    int Unlink(const std::filesystem::path& path) override {
        std::lock_guard lock(Mutex);
        if (const Fault* fault = Record(FileCall::Unlink, path.string())) return Failed(fault->Error);
        return _real.Unlink(path);
    }
    int MakeDirectory(const std::filesystem::path& path, mode_t mode) override {
        std::lock_guard lock(Mutex);
        if (const Fault* fault = Record(FileCall::MakeDirectory, path.string())) return Failed(fault->Error);
        return _real.MakeDirectory(path, mode);
    }
    int Stat(const std::filesystem::path& path, struct stat& status) override {
        std::lock_guard lock(Mutex);
        if (const Fault* fault = Record(FileCall::Stat, path.string())) return Failed(fault->Error);
        return _real.Stat(path, status);
    }
    int FileStatus(int fd, struct stat& status) override {
        std::lock_guard lock(Mutex);
        if (const Fault* fault = Record(FileCall::FileStatus, PathOf(fd))) return Failed(fault->Error);
        return _real.FileStatus(fd, status);
    }
    int List(const std::filesystem::path& folder, std::vector<FolderEntry>& entries) override {
        std::lock_guard lock(Mutex);
        if (const Fault* fault = Record(FileCall::List, folder.string())) return Failed(fault->Error);
        return _real.List(folder, entries);
    }
    void* MapReadOnly(int fd, std::size_t length) override {
        std::lock_guard lock(Mutex);
        // mmap reports failure by MAP_FAILED, not -1, so Failed() does not fit here.
        if (const Fault* fault = Record(FileCall::Map, PathOf(fd))) {
            errno = fault->Error;
            return MAP_FAILED;
        }
        const auto address = _real.MapReadOnly(fd, length);
        // The path is copied, because the descriptor may be closed, and its entry gone, while the
        // mapping lives on.
        if (address != MAP_FAILED) MappedPaths[address] = PathOf(fd);
        return address;
    }
    // A failed unmap still unmaps, so a fault here can only be reported, never leave memory behind.
    int Unmap(void* address, std::size_t length) override {
        std::lock_guard lock(Mutex);
        const auto found = MappedPaths.find(address);
        const Fault* fault =
            Record(FileCall::Unmap, found == MappedPaths.end() ? std::string() : found->second);
        // Erased after Record() has taken its copy of the path; an address that was not mapped
        // here is logged with an empty one.
        if (found != MappedPaths.end()) MappedPaths.erase(found);
        const int result = _real.Unmap(address, length);
        return fault ? Failed(fault->Error) : result;
    }
    // Pages may be let go of from anywhere inside a mapping: the call is about the mapping that
    // starts last at or before them.
    int DropPages(void* address, std::size_t length) override {
        std::lock_guard lock(Mutex);
        // With mappings at 0x1000 and 0x9000, address 0xA000 gives the end and steps back to
        // 0x9000. If the result is the first entry, no mapping starts at or before the address.
        // The length of the mapping is not checked.
        auto found = MappedPaths.upper_bound(address);
        const bool mapped = found != MappedPaths.begin();
        if (mapped) --found;
        if (const Fault* fault = Record(FileCall::DropPages, mapped ? found->second : std::string()))
            return Failed(fault->Error);
        return _real.DropPages(address, length);
    }

    // Calls made before the fault was set count towards its n-th call too.
    void Arm(Fault fault) {
        // A one-time fault whose number has already passed stays silent: after two writes, asking
        // for write 1 starts at Seen 2, and the next write makes it 3. A lasting fault in that
        // position fires on the next match. The caller holds Mutex.
        fault.Seen =
            std::ranges::count_if(Events, [&](const FileEvent& event) { return Matches(fault, event); });
        Faults.push_back(std::move(fault));
    }

    // Guards all the fields below; mutable so that the const queries can lock it. It is not
    // recursive, so the private helpers expect it to be held already.
    mutable std::mutex Mutex;
    std::vector<FileEvent> Events;
    std::vector<Fault> Faults;
    // 0 means no limit.
    std::size_t WriteLimit = 0;
    std::optional<std::size_t> SpaceLeft;      // none: no quota
    std::map<int, std::string> OpenPaths;      // by descriptor
    std::map<void*, std::string> MappedPaths;  // by address

private:
    // Empty for a descriptor that was not opened through this object.
    std::string PathOf(int fd) const {
        const auto found = OpenPaths.find(fd);
        return found == OpenPaths.end() ? std::string() : found->second;
    }

    static bool Matches(const Fault& fault, const FileEvent& event) {
        return (!fault.Kind || *fault.Kind == event.Kind) &&
               event.Path.find(fault.PathPart) != std::string::npos;
    }

    // The fault that fails this call, if any.
    const Fault* Record(FileCall kind, std::string path) {
        // The loop runs to the end even after a fault has been chosen, so that the others still
        // count this call. When two are due at once, the one armed first fires and the other is
        // not marked as fired. The returned pointer leads into Faults and is valid while the
        // caller keeps the lock.
        Fault* firing = nullptr;
        // Logged before the faults are asked, so failed calls appear in the trace and in the
        // counts too.
        Events.push_back({kind, std::move(path)});
        for (Fault& fault : Faults) {
            if ((fault.Fired && !fault.Lasting) || !Matches(fault, Events.back())) continue;
            // With Nth 2, a one-time fault fires on the second match and is skipped from then on;
            // a lasting one fires on the second, the third and so on.
            const bool due = fault.Lasting ? ++fault.Seen >= fault.Nth : ++fault.Seen == fault.Nth;
            if (due && !firing) {
                fault.Fired = true;
                firing = &fault;
            }
        }
        return firing;
    }

    FileCalls& _real = RealFileCalls();
};

// _calls is declared before _files in the class, so it exists when _files is built over it and
// outlives it on destruction.
FaultyFileSystem::FaultyFileSystem() : _calls(std::make_unique<Calls>()), _files(*_calls) {}

// Defined here because the unique_ptr needs the complete Calls to delete it, and the header just
// declares that class.
FaultyFileSystem::~FaultyFileSystem() = default;

bool FaultyFileSystem::Exists(const std::filesystem::path& path) { return _files.Exists(path); }

std::vector<std::uint8_t> FaultyFileSystem::ReadAll(const std::filesystem::path& path, std::size_t maxBytes) {
    return _files.ReadAll(path, maxBytes);
}

platform::engine::FileMapping FaultyFileSystem::MapReadOnly(const std::filesystem::path& path,
                                                            std::size_t maxBytes) {
    return _files.MapReadOnly(path, maxBytes);
}

void FaultyFileSystem::WriteAtomically(const std::filesystem::path& path,
                                       std::span<const std::uint8_t> bytes) {
    _files.WriteAtomically(path, bytes);
}

std::unique_ptr<platform::engine::AppendingFile> FaultyFileSystem::OpenToAppend(
    const std::filesystem::path& path, std::size_t maxKept) {
    return _files.OpenToAppend(path, maxKept);
}

std::unique_ptr<platform::engine::AppendOnlyFile> FaultyFileSystem::OpenAppendOnly(
    const std::filesystem::path& path) {
    return _files.OpenAppendOnly(path);
}

void FaultyFileSystem::RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to) {
    _files.RenameDurably(from, to);
}

std::vector<std::string> FaultyFileSystem::List(const std::filesystem::path& folder,
                                                std::string_view pattern) {
    return _files.List(folder, pattern);
}

void FaultyFileSystem::Delete(const std::filesystem::path& path) { _files.Delete(path); }

void FaultyFileSystem::CreateDirectories(const std::filesystem::path& path) {
    _files.CreateDirectories(path);
}

void FaultyFileSystem::FailNth(FileCall kind, std::size_t nth, int error, std::string pathPart) {
    std::lock_guard lock(_calls->Mutex);
    _calls->Arm({kind, nth, error, std::move(pathPart), std::nullopt});
}

// No kind is given, so calls of all kinds share one count.
void FaultyFileSystem::FailNthEvent(std::size_t nth, int error, std::string pathPart) {
    std::lock_guard lock(_calls->Mutex);
    _calls->Arm({std::nullopt, nth, error, std::move(pathPart), std::nullopt});
}

void FaultyFileSystem::FailFromNthEvent(std::size_t nth, int error, std::string pathPart) {
    std::lock_guard lock(_calls->Mutex);
    _calls->Arm({std::nullopt, nth, error, std::move(pathPart), std::nullopt, true});
}

// If keptBytes exceeds the size of the write, all its data is written and the call still fails.
void FaultyFileSystem::TearNthWrite(std::size_t nth, std::size_t keptBytes, int error, std::string pathPart) {
    std::lock_guard lock(_calls->Mutex);
    _calls->Arm({FileCall::Write, nth, error, std::move(pathPart), keptBytes});
}

// Passing 0 lifts the limit again.
void FaultyFileSystem::LimitWrites(std::size_t maxBytes) {
    std::lock_guard lock(_calls->Mutex);
    _calls->WriteLimit = maxBytes;
}

// Replaces what was left of an earlier quota; with 0 the next write already fails.
void FaultyFileSystem::LimitSpace(std::size_t bytes) {
    std::lock_guard lock(_calls->Mutex);
    _calls->SpaceLeft = bytes;
}

std::size_t FaultyFileSystem::Events() const {
    std::lock_guard lock(_calls->Mutex);
    return _calls->Events.size();
}

std::size_t FaultyFileSystem::Count(FileCall kind, std::string_view pathPart) const {
    std::lock_guard lock(_calls->Mutex);
    return std::ranges::count_if(_calls->Events, [&](const FileEvent& event) {
        return event.Kind == kind && event.Path.find(pathPart) != std::string::npos;
    });
}

// A copy made under the lock, so the caller can walk it while further calls are logged.
std::vector<FileEvent> FaultyFileSystem::Trace() const {
    std::lock_guard lock(_calls->Mutex);
    return _calls->Events;
}

// A descriptor whose close was made to fail counts as closed, since Close() drops its entry either
// way.
std::size_t FaultyFileSystem::OpenDescriptors() const {
    std::lock_guard lock(_calls->Mutex);
    return _calls->OpenPaths.size();
}

std::size_t FaultyFileSystem::OpenMappings() const {
    std::lock_guard lock(_calls->Mutex);
    return _calls->MappedPaths.size();
}

// Also true when no fault was set; a lasting fault counts as fired from its first failed call.
bool FaultyFileSystem::AllFaultsFired() const {
    std::lock_guard lock(_calls->Mutex);
    return std::ranges::all_of(_calls->Faults, [](const Fault& fault) { return fault.Fired; });
}

}  // namespace testing_support
