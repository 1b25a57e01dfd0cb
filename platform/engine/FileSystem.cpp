/*
 * Implements the parts of the file layer that sit above single file operations: error texts, a
 * default content comparison, cleanup of leftover temporaries and wildcard matching. Comparison
 * and cleanup go through FileSystem's virtual methods, so they work with whichever implementation
 * they are given, and they use the errno kept in FileSystemError to tell expected outcomes from
 * real failures.
 */
#include "platform/engine/FileSystem.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/engine/FileSystemOverCalls.h"

namespace platform::engine {

FileSystemError::FileSystemError(std::string_view operation, const std::filesystem::path& path, int error)
    : std::runtime_error(std::string(operation) + " '" + path.string() + "': " + std::strerror(error)),
      _error(error) {}

FileSystemError::FileSystemError(std::string_view operation, const std::filesystem::path& path, int error,
                                 std::string_view reason)
    : std::runtime_error(std::string(operation) + " '" + path.string() + "': " + std::string(reason)),
      _error(error) {}

namespace {

// Whether another process that named a temporary "<name>.tmp<pid>_<n>" may still be writing it.
bool WriterMayRun(std::string_view temporaryName) noexcept {
    const auto marker = temporaryName.rfind(TemporaryMarker);
    if (marker == std::string_view::npos) return false;
    // Parsing stops at the first non-digit, so "a.json.tmp123_4" yields pid 123.
    const auto digits = temporaryName.substr(marker + TemporaryMarker.size());
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // Zero and negative values must not reach kill, where they address process groups.
    if (error != std::errc() || end == digits.data() || pid <= 0 || pid == ::getpid()) return false;
    // Signal 0 only probes for existence; EPERM means the process exists under another user. A
    // reused pid therefore keeps the leftover.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

bool FileSystem::HoldsExactly(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    try {
        // Limiting the read to the expected size turns a longer file into EFBIG, answered as false
        // below; a shorter one fails the comparison.
        return std::ranges::equal(ReadAll(path, bytes.size()), bytes);
    } catch (const FileSystemError& error) {
        if (error.ErrorNumber() == EFBIG) return false;
        throw;
    }
}

void RemoveLeftoverTemporaries(FileSystem& files, const std::filesystem::path& folder,
                               std::string_view pattern) {
    for (const auto& name : files.List(folder, std::string(pattern) + std::string(TemporaryMarker) + "*")) {
        if (WriterMayRun(name)) continue;
        try {
            files.Delete(folder / name);
        } catch (const FileSystemError& error) {
            if (error.ErrorNumber() != ENOENT) throw;
        }
    }
}

bool MatchesPattern(std::string_view name, std::string_view pattern) noexcept {
    // Iterative wildcard match with one backtrack point: linear in practice, never recursive.
    std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // Let the star match nothing at first, and remember where to resume if that fails.
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // Widen the last star by one character and retry. With "a.b.c" and "*.c", the first
            // "." matches but "b" is not "c", so the star grows until it covers "a.b".
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

FileSystem& RealFileSystem() {
    // RealFileCalls() finishes constructing its object first, so that object is destroyed after
    // this one.
    static FileSystemOverCalls files(RealFileCalls());
    return files;
}

}  // namespace platform::engine
