// SandboxCache: the cache files of one launch step in the sandbox folder (the code packages, the
// metadata copy), read and written the way a launch can always survive.
//
// A cache file is named by what it holds (a digest or a tag from the version answer) and trusted
// only by its content: ReadVerified checks the bytes against a digest before anyone uses them.
// The cache speeds a launch up and never decides one: a file that cannot be read counts as absent,
// a file that cannot be written or a stale file that cannot be removed costs one warning, and the
// caller goes on with the verified bytes it holds in memory (the next launch fetches again).
// Leftovers of a crash, the temporary files of an interrupted atomic write, are removed together
// with the stale files they belong to.
//
// Every warning starts with the step's tag ("[LoadAssemblyAsync]", "[LoadMetadata]"). Works
// through the engine's file-system seam and log, which must outlive it; main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/FileSystem.h"
#include "platform/engine/Log.h"

namespace game::launcher {

class SandboxCache {
public:
    SandboxCache(platform::engine::FileSystem& files, platform::engine::Log& log, std::string folder,
                 std::string tag);

    // A digest or tag becomes part of a file name and of an address. On success returns; on failure
    // throws std::invalid_argument saying why, before any file is touched: it is empty, holds a path
    // separator that could reach outside the folder, or a byte other than visible ASCII, or one of
    // "?", "#" and "%" that would change the address it is fetched by.
    static void CheckNamePart(std::string_view name, std::string_view what);

    std::string PathOf(std::string_view name) const;

    // The file's bytes when it exists, can be read and its lower-case MD5 is `digest`; otherwise none.
    // A file whose bytes do not match is deleted, with one warning.
    std::optional<std::vector<std::uint8_t>> ReadVerified(const std::string& path, std::string_view digest);

    // The file mapped read-only when it exists and can be mapped; otherwise none, with one warning
    // when it exists but cannot be mapped. Its bytes are not checked: whoever uses them checks
    // them against the digest as it copies them (see UnpackCodePackage), and calls
    // RemoveMismatched when they do not match.
    std::optional<platform::engine::FileMapping> MapIfPresent(const std::string& path);
    // Deletes a cache file whose bytes do not match its digest, with one warning.
    void RemoveMismatched(const std::string& path);

    // Replaces the file with `bytes` atomically. Returns whether it did; on failure logs one warning
    // and leaves no temporary file (the old file, if any, stays as it was).
    bool Keep(const std::string& path, std::span<const std::uint8_t> bytes);

    // A digest kept in a file of its own (32 lower-case hexadecimal digits), or none when the file
    // is missing, unreadable or holds anything else.
    std::optional<std::string> ReadDigest(const std::string& path);
    bool KeepDigest(const std::string& path, std::string_view digest);

    // Deletes every file of the folder whose name matches `pattern` ("*" for any run of
    // characters) but those named in `kept`, and the leftover temporary files of such files whose
    // writer no longer runs. A failure stops the removal with one warning.
    void RemoveStale(std::string_view pattern, const std::vector<std::string>& kept = {});

private:
    // Deletes one file; a failure is one warning.
    void Remove(const std::string& path);
    // The whole file, or none when it is missing or cannot be read (one warning).
    std::optional<std::vector<std::uint8_t>> ReadIfPresent(const std::string& path);
    void Warn(std::string_view what, const std::string& path, const std::exception& failure);

    platform::engine::FileSystem& _files;
    platform::engine::Log& _log;
    std::string _folder;
    std::string _tag;
};

// Deletes every file directly in `folder` whose name matches `pattern`, one after another in
// name order. On failure throws FileSystemError and stops at that file.
void DeleteMatching(platform::engine::FileSystem& files, const std::string& folder, std::string_view pattern);

}  // namespace game::launcher
