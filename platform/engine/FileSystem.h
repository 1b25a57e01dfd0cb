// FileSystem: the engine's seam over the operating system's files.
//
// Everything in the system that touches files goes through this interface: the engine, the launcher
// and the code loader's symbol store. The implementation is FileSystemOverCalls, which makes every
// operation out of single calls (FileCalls), so a test double over real files can count those calls
// and fail any one of them (a full disk, a failed fsync, a torn write). RealFileSystem() is the
// process-wide instance over the real calls.
//
// Failures throw FileSystemError carrying the operation, the path and the system's error text.
// Thread safe (the real one keeps no state).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::engine {

class FileSystemError : public std::runtime_error {
public:
    FileSystemError(std::string_view operation, const std::filesystem::path& path, int error);
    int ErrorNumber() const noexcept { return _error; }

private:
    int _error;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    virtual bool Exists(const std::filesystem::path& path) = 0;
    // The whole file. Throws when it is missing or unreadable.
    virtual std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) = 0;
    // Replaces the file with `bytes` so that a crash at any moment leaves either the old file or
    // the new one under `path`, never a torn one: write a temporary file in the same folder (named
    // as TemporaryMarker says), fsync it, rename it over `path`, fsync the folder. Processes and
    // threads writing the same path at once each succeed, and the last rename wins. On failure
    // before the rename the temporary file is removed and the old file, if any, is left as it was;
    // when only syncing the folder fails, the new file is already under `path` (but may not survive
    // a power loss).
    virtual void WriteAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) = 0;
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

FileSystem& RealFileSystem();

// True when `name` matches `pattern` ("*" is any run of characters).
bool MatchesPattern(std::string_view name, std::string_view pattern) noexcept;

}  // namespace platform::engine
