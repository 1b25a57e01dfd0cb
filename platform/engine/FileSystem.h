// FileSystem: the engine's seam over the operating system's files.
//
// Everything in the system that touches files goes through this interface: the engine, the launcher
// and the code loader's symbol store. The implementation is FileSystemOverCalls, which makes every
// operation out of single calls (FileCalls), so a test double over real files can count those calls
// and fail any one of them (a full disk, a failed fsync, a torn write). RealFileSystem() is the
// process-wide instance over the real calls.
//
// Files are trusted by what they are, not by their name: whatever lies under a path (a FIFO, a
// symbolic link, a folder, a file of any size) can have been put there by another process of the
// same user, so ReadAll takes only a regular file of bounded size under the path itself and never
// waits on what it opened, and WriteAtomically replaces whatever was there instead of writing
// through it.
//
// Failures throw FileSystemError carrying the operation, the path and the system's error text (or
// the refusal's own text). Thread safe (the real one keeps no state).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/AppendOnlyFile.h"
#include "platform/engine/AppendingFile.h"
#include "platform/engine/FileMapping.h"

namespace platform::engine {

class FileSystemError : public std::runtime_error {
public:
    // "<operation> '<path>': <the system's text for error>".
    FileSystemError(std::string_view operation, const std::filesystem::path& path, int error);
    // "<operation> '<path>': <reason>", for a refusal that is not a failed call; `error` is the
    // errno that comes closest (ErrorNumber).
    FileSystemError(std::string_view operation, const std::filesystem::path& path, int error,
                    std::string_view reason);
    int ErrorNumber() const noexcept { return _error; }

private:
    int _error;
};

// What ReadAll takes at most unless told otherwise: the body cap of a content download, so any file
// the launcher wrote itself can be read back.
inline constexpr std::size_t DefaultReadLimit = std::size_t{512} << 20;  // 512 MiB

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // True when something is under the path, following a symbolic link: a folder, a FIFO or a link
    // to a file counts too. It says nothing about whether ReadAll will take it.
    virtual bool Exists(const std::filesystem::path& path) = 0;
    // On success returns the whole file, at most `maxBytes` long. It must be a regular file under
    // the path itself: a symbolic link there is not followed (folders above it are) and anything
    // else is refused without waiting for it, so a FIFO never blocks the caller and a device never
    // feeds it. On failure throws FileSystemError and leaves the file as it was: "open" with the
    // system's text (missing, unreadable; ELOOP "a symbolic link, which is not followed"), "read"
    // with "not a regular file (<what it is>)" (EINVAL), or "read" with "larger than <maxBytes>
    // bytes" (EFBIG), also when the file grows past the limit while it is read, which stops the
    // read there: no more than `maxBytes` and one small buffer are ever held.
    virtual std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path, std::size_t maxBytes) = 0;
    std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
        return ReadAll(path, DefaultReadLimit);
    }
    // On success returns the file mapped read-only, as long as it was when opened and at most
    // `maxBytes`: no copy is made and no buffer filled, so a large file costs its page-cache pages
    // only (see FileMapping for what another process can still do to them). The file is taken as
    // ReadAll takes it, and refused as ReadAll refuses it, with the same failures; a mapping the
    // system refuses throws FileSystemError "map" with its text. Nothing stays open but the mapping.
    virtual FileMapping MapReadOnly(const std::filesystem::path& path, std::size_t maxBytes) = 0;
    FileMapping MapReadOnly(const std::filesystem::path& path) { return MapReadOnly(path, DefaultReadLimit); }
    // Whether the file ReadAll would take holds exactly `bytes`. Returns false for another length or
    // other bytes; on failure (missing, unreadable, refused as ReadAll refuses) throws
    // FileSystemError. The real file system compares as it reads, without holding the file.
    virtual bool HoldsExactly(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
    // Replaces the file with `bytes` so that a crash at any moment leaves either the old file or
    // the new one under `path`, never a torn one: write a temporary file in the same folder (named
    // as TemporaryMarker says, created afresh: an existing file or link under that name fails the
    // write instead of being written through), fsync it, rename it over `path`, fsync the folder.
    // The rename replaces whatever was under `path`, a symbolic link or a FIFO included, and never
    // writes to what a link points at; a folder there fails the rename. Processes and threads
    // writing the same path at once each succeed, and the last rename wins. On failure before the
    // rename the temporary file is removed and the old file, if any, is left as it was; when only
    // syncing the folder fails, the new file is already under `path` (but may not survive a power
    // loss).
    virtual void WriteAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) = 0;
    // On success the file under `path`, opened to grow at its end (AppendingFile.h) and locked for
    // this process, created empty when missing, with what it held read (up to `maxKept` bytes;
    // a longer file is emptied). It must be a regular file under the path itself, as ReadAll
    // demands: a symbolic link there is not followed, and anything else is refused without waiting
    // for it. On failure throws FileSystemError: "open" with the system's text, "read" with the
    // refusal's or the system's, or "lock" (EWOULDBLOCK) while another process holds the file; no
    // descriptor is left open.
    virtual std::unique_ptr<AppendingFile> OpenToAppend(const std::filesystem::path& path,
                                                        std::size_t maxKept) = 0;
    // On success the file under `path` opened to add to its end (AppendOnlyFile.h), shared with
    // other processes, created empty when missing. It must be a regular file under the path
    // itself, as ReadAll demands: a symbolic link there is not followed, so nothing is ever
    // appended to what it points at, and anything else (a FIFO, a device) is refused without
    // waiting for it. On failure throws FileSystemError: "open" with the system's text (ELOOP "a
    // symbolic link, which is not followed"; a FIFO without a reader gives ENXIO) or "read" with
    // "not a regular file (<what it is>)"; no descriptor is left open.
    virtual std::unique_ptr<AppendOnlyFile> OpenAppendOnly(const std::filesystem::path& path) = 0;
    // Renames `from` over `to` (both in one folder), then fsyncs the folder. The caller must have
    // synced the data of `from` first: the rename never makes it durable. On failure throws
    // FileSystemError ("rename", or "fsync folder" when the file is already under `to`).
    virtual void RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Names (not paths) of the regular files directly in `folder` whose name matches `pattern`,
    // where "*" stands for any run of characters and every other character for itself; in
    // name order.
    virtual std::vector<std::string> List(const std::filesystem::path& folder, std::string_view pattern) = 0;
    virtual void Delete(const std::filesystem::path& path) = 0;
    // Creates the folder with its missing parents; an existing folder is no error.
    virtual void CreateDirectories(const std::filesystem::path& path) = 0;
};

// The temporary file of WriteAtomically(path) is named path + TemporaryMarker + a suffix unique to
// the process and the call ("<pid>_<counter>"), so `pattern + TemporaryMarker + "*"` matches the
// leftovers (of a crash, or of a failed removal) of files that match `pattern`, and a pattern that
// ends in a file's own extension never matches a temporary file.
inline constexpr std::string_view TemporaryMarker = ".tmp";

// Deletes the leftover temporary files (of a crash, or of a failed removal) of the files directly
// in `folder` that match `pattern`, leaving those that another process may still be writing: its
// pid, named in the temporary, still runs (or runs as another user). The calling process's own
// temporaries count as leftovers, so a caller must not clean up a name that another of its threads
// is writing. A leftover already gone (another process removed it first) is no error. On failure
// throws FileSystemError and stops at that file.
void RemoveLeftoverTemporaries(FileSystem& files, const std::filesystem::path& folder,
                               std::string_view pattern);

FileSystem& RealFileSystem();

// True when `name` matches `pattern` ("*" is any run of characters).
bool MatchesPattern(std::string_view name, std::string_view pattern) noexcept;

}  // namespace platform::engine
