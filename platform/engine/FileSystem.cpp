#include "platform/engine/FileSystem.h"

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

FileSystem& RealFileSystem() {
    static FileSystemOverCalls files(RealFileCalls());
    return files;
}

}  // namespace platform::engine
