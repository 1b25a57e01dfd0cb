/*
 * Resolves a request path in two stages: Resolve first checks each segment as text while joining
 * it to the root, then compares real locations on disk, where symbolic links are followed.
 */
#include "tools/launcher-devserver/ContentFolder.h"

#include <algorithm>

namespace tools::devserver {

namespace {

bool IsPlainName(std::string_view segment) {
    if (segment.empty() || segment == "." || segment == "..") return false;
    return segment.find('\\') == std::string_view::npos && segment.find('\0') == std::string_view::npos;
}

bool IsInside(const std::filesystem::path& file, const std::filesystem::path& root) {
    // Compares whole path components, so "/srv/content-old" is not inside "/srv/content". The root
    // itself is refused, because something must follow it.
    auto [rootEnd, fileAt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    return rootEnd == root.end() && fileAt != file.end();
}

}  // namespace

std::optional<std::filesystem::path> ContentFolder::Resolve(std::string_view requestPath) const {
    if (!requestPath.starts_with('/')) return std::nullopt;
    std::filesystem::path candidate = _root;
    std::string_view rest = requestPath.substr(1);
    while (true) {
        std::size_t slash = rest.find('/');
        std::string_view segment = rest.substr(0, slash);
        // A doubled or trailing slash leaves an empty segment, so "/a//b" and "/a/" are refused
        // here.
        if (!IsPlainName(segment)) return std::nullopt;
        candidate /= std::string(segment);
        if (slash == std::string_view::npos) break;
        rest = rest.substr(slash + 1);
    }
    std::error_code error;
    // The root is made canonical too; if it were reached through a link, no real file path would
    // begin with it.
    auto root = std::filesystem::canonical(_root, error);
    if (error) return std::nullopt;
    auto real = std::filesystem::canonical(candidate, error);
    if (error || !IsInside(real, root) || !std::filesystem::is_regular_file(real, error)) return std::nullopt;
    return real;
}

}  // namespace tools::devserver
