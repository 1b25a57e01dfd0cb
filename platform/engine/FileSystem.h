// FileSystem: the engine's seam over the operating system's files.
//
// Everything in the system that touches files goes through this interface, so a test can put a
// FaultyFileSystem-like double in place and inject a full disk, a failed fsync or a torn write.
// RealFileSystem() is the process-wide implementation over POSIX calls.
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
    // the new one under `path`, never a torn one: write a temporary file in the same folder, fsync
    // it, rename it over `path`, fsync the folder. On failure the temporary file is removed and
    // the old file, if any, is left as it was.
    virtual void WriteAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) = 0;
    // Names (not paths) of the regular files directly in `folder` whose name matches `pattern`,
    // where "*" stands for any run of characters and every other character for itself; in
    // name order.
    virtual std::vector<std::string> List(const std::filesystem::path& folder, std::string_view pattern) = 0;
    virtual void Delete(const std::filesystem::path& path) = 0;
    // Creates the folder with its missing parents; an existing folder is no error.
    virtual void CreateDirectories(const std::filesystem::path& path) = 0;
};

FileSystem& RealFileSystem();

// True when `name` matches `pattern` ("*" is any run of characters).
bool MatchesPattern(std::string_view name, std::string_view pattern) noexcept;

}  // namespace platform::engine
