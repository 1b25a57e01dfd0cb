/*
 * Wraps file access for cached downloads so that a failed read, write or delete becomes an empty
 * result, a false or a warning instead of an exception. CheckNamePart and DeleteMatching are the
 * exceptions: they throw. PathOf joins without checking, so a name taken from an answer has to
 * pass CheckNamePart first. Reads go through ReadIfPresent, and ReadVerified and ReadDigest then
 * judge the content on top of it.
 */
#include "launcher/SandboxCache.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "packages/Md5Digest.h"

namespace game::launcher {

SandboxCache::SandboxCache(platform::engine::FileSystem& files, platform::engine::Log& log,
                           std::string folder, std::string tag)
    : _files(files), _log(log), _folder(std::move(folder)), _tag(std::move(tag)) {}

void SandboxCache::CheckNamePart(std::string_view name, std::string_view what) {
    if (name.empty()) throw std::invalid_argument(fmt::format("{0} is empty", what));
    if (name.find_first_of("/\\") != std::string_view::npos)
        throw std::invalid_argument(fmt::format("{0} contains a path separator: {1}", what, name));
    // The two bounds refuse control characters, the space, DEL and every non-ASCII byte. The
    // unsigned cast makes a byte such as 0xE6 count as 230, so the message prints it as 0xe6 even
    // where char is signed.
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // A NUL would cut the path short; "?", "#" and "%" would change the address it is fetched by.
        if (byte <= 0x20 || byte >= 0x7F || c == '?' || c == '#' || c == '%') {
            throw std::invalid_argument(fmt::format(
                "{0} holds a byte that cannot stand in a file name or an address: 0x{1:02x}", what, byte));
        }
    }
}

std::string SandboxCache::PathOf(std::string_view name) const { return _folder + "/" + std::string(name); }

std::optional<std::vector<std::uint8_t>> SandboxCache::ReadIfPresent(const std::string& path) {
    // Both calls sit in one try, so a file that vanishes after Exists and makes ReadAll throw is
    // also taken as absent.
    try {
        if (_files.Exists(path)) return _files.ReadAll(path);
    } catch (const std::exception& e) {
        Warn("cannot read the file, taking it as absent", path, e);
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> SandboxCache::ReadVerified(const std::string& path,
                                                                    std::string_view digest) {
    auto bytes = ReadIfPresent(path);
    if (!bytes) return std::nullopt;
    // Code from disk is never used unchecked: a torn, damaged or foreign file is fetched again.
    if (packages::Md5Hex(*bytes) == digest) return bytes;
    RemoveMismatched(path);
    return std::nullopt;
}

std::optional<platform::engine::FileMapping> SandboxCache::MapIfPresent(const std::string& path) {
    try {
        if (_files.Exists(path)) return _files.MapReadOnly(path);
    } catch (const std::exception& e) {
        Warn("cannot read the file, taking it as absent", path, e);
    }
    return std::nullopt;
}

void SandboxCache::RemoveMismatched(const std::string& path) {
    _log.Warning(fmt::format("{0} cache file does not match its digest, fetching again: {1}", _tag, path));
    // If this delete fails, a second warning follows and the file stays, to be rejected again by
    // the next verified read.
    Remove(path);
}

bool SandboxCache::Keep(const std::string& path, std::span<const std::uint8_t> bytes) {
    try {
        _files.WriteAtomically(path, bytes);
        return true;
    } catch (const std::exception& e) {
        Warn("cannot write the cache file, going on without it", path, e);
        return false;
    }
}

std::optional<std::string> SandboxCache::ReadDigest(const std::string& path) {
    const auto bytes = ReadIfPresent(path);
    if (!bytes) return std::nullopt;
    std::string digest(bytes->begin(), bytes->end());
    // Two digits per digest byte make 32 characters for MD5. A trailing newline would make 33 and
    // turn the file into none.
    const bool wellFormed = digest.size() == 2 * packages::Md5Length &&
                            digest.find_first_not_of("0123456789abcdef") == std::string::npos;
    return wellFormed ? std::optional(std::move(digest)) : std::nullopt;
}

bool SandboxCache::KeepDigest(const std::string& path, std::string_view digest) {
    // The bare characters are written without a line end, as the length test in ReadDigest
    // requires.
    return Keep(path, std::span(reinterpret_cast<const std::uint8_t*>(digest.data()), digest.size()));
}

// The names in `kept` must be bare file names as List returns them, not results of PathOf; a full
// path would match nothing and its file would be deleted. With `kept` empty, every match goes.
void SandboxCache::RemoveStale(std::string_view pattern, const std::vector<std::string>& kept) {
    try {
        for (const auto& name : _files.List(_folder, pattern))
            if (std::find(kept.begin(), kept.end(), name) == kept.end()) _files.Delete(PathOf(name));
        // Another player on this sandbox may be writing one of them right now.
        platform::engine::RemoveLeftoverTemporaries(_files, _folder, pattern);
    } catch (const std::exception& e) {
        Warn("cannot remove the stale files", PathOf(pattern), e);
    }
}

void SandboxCache::Remove(const std::string& path) {
    try {
        _files.Delete(path);
    } catch (const std::exception& e) {
        Warn("cannot delete the cache file", path, e);
    }
}

void SandboxCache::Warn(std::string_view what, const std::string& path, const std::exception& failure) {
    _log.Warning(fmt::format("{0} {1}: {2} ({3})", _tag, what, path, failure.what()));
}

// There is no log here and no catch, so files deleted before a failure stay deleted and the caller
// learns of it by the exception.
void DeleteMatching(platform::engine::FileSystem& files, const std::string& folder,
                    std::string_view pattern) {
    for (const auto& name : files.List(folder, pattern)) files.Delete(folder + "/" + name);
}

}  // namespace game::launcher
