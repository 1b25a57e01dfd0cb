// ContentFolder: maps a request path to a file inside a release's content folder, safely.
//
// Only a path made of plain names resolves: a segment that is empty, "." or "..", or that holds
// a backslash or a NUL, refuses the whole path, and so does a file whose real location (after
// following symbolic links) lies outside the folder, or that is not a regular file. The request
// path is the decoded one, so "%2e%2e" is refused like "..".
//
// Holds only the folder's path; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tools::devserver {

class ContentFolder {
public:
    explicit ContentFolder(std::filesystem::path root) : _root(std::move(root)) {}

    const std::filesystem::path& Root() const noexcept { return _root; }

    // On success returns the file's real path; returns nothing when the path is refused or no
    // such file exists (the server answers 404 for both).
    std::optional<std::filesystem::path> Resolve(std::string_view requestPath) const;

private:
    std::filesystem::path _root;
};

}  // namespace tools::devserver
