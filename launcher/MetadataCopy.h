// MetadataCopy: the shipped metadata package through its copy "metas_<tag>.bytes" in the sandbox
// folder, for the platforms that do not read the shipped package directly.
//
// UnpackAsync fills `input` with the packed package and unpacks it into `output`: from the copy
// when its bytes match the digest recorded beside it ("<copy>.md5", the MD5 of the shipped package
// it was copied from) and it unpacks; else from a fresh copy of the shipped package, read through
// the engine's request at `shippedLocation`, written to the cache (digest last, so a copy without
// one is never trusted) and unpacked, once. Before a fresh copy, the stale copies of other tags are
// removed (but the plan's spared files). On success both buffers hold what one package gave; on
// failure throws: std::invalid_argument for an unusable tag (before any file is touched),
// std::logic_error without a sandbox folder, what the request throws, and what unpacking throws
// for a fresh copy. A cache that cannot be written costs one warning.
//
// Main thread; the engine must outlive it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/MemoryStream.h"
#include "platform/tasks/Task.h"

namespace platform::engine {
class Engine;
}

namespace game::launcher {

class CacheWrites;

class MetadataCopy {
public:
    // Beside "metas_<tag>.bytes": the MD5 of the shipped package it was copied from.
    static constexpr const char* DigestSuffix = ".md5";

    // A fresh copy and its digest are written through `writes` (CacheWrites.h), after the
    // copy is read; null writes them on the calling thread.
    MetadataCopy(platform::engine::Engine& engine, std::optional<std::string> sandboxPath, std::string tag,
                 std::vector<std::string> sparedCacheFiles, CacheWrites* writes = nullptr);

    platform::tasks::Task<void> UnpackAsync(std::string shippedLocation,
                                            platform::engine::MemoryStream& input,
                                            platform::engine::MemoryStream& output);

private:
    struct Package {
        std::vector<std::uint8_t> Bytes;
        bool FromCopy = false;  // read from the cache copy rather than the shipped package
    };
    // The verified cache copy (when `mayUseCopy`), or else a fresh copy of the shipped package.
    platform::tasks::Task<Package> ReadAsync(std::string shippedLocation, bool mayUseCopy);

    platform::engine::Engine& _engine;
    std::optional<std::string> _sandboxPath;
    std::string _tag;
    std::vector<std::string> _sparedCacheFiles;
    CacheWrites* _writes;
};

}  // namespace game::launcher
