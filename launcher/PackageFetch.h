// PackageFetch: one code module of the launch, from its verified cache file in the sandbox folder
// or else from the content server, unpacked and loaded.
//
// LoadAsync takes the module's name and the digest that names and verifies its package. The cache
// file "<module>_<digest>.bytes" is used when its bytes match the digest (checked as they are
// unpacked, or already while the version request was in flight when the host's EarlyPackageDecode
// unpacked that very file; a mismatched file is removed). Otherwise the module's stale files are removed (but
// the ones an interrupted download of this package kept, the spared files of the launch's plan,
// and what the answer's patches need until the new package is verified), the package is made
// from a patch when one can be used (PatchedPackage.h) or else downloaded on the retry ladder
// (DownloadAsync, which unpacks a download as it arrives), loaded from the verified bytes in memory
// (unpacked again when the unpack on arrival could not follow them) and only then kept as the cache file
// (through Launch::Writes, as is the removal of what the patches needed). On success returns the
// loaded module; on failure throws: std::invalid_argument for an unusable digest (before any file or
// request) and when the ladder's restart returned without bytes, std::logic_error without a sandbox
// folder, and what unpacking and loading throw for verified bytes. A cache file that cannot be
// written only costs the next launch a download.
//
// DownloadAsync runs the attempts of one download on the ladder: a whole that matches its digest
// is returned (the status line cleared); a mismatch ("[GetDataAsync][{0}][{1}] MD5:{2}") and an
// empty answer climb without a restart; kept bytes the server or the digest refused are asked for
// whole at once, outside the ladder; a digest that cannot be computed is logged ("[GetMd5] ...")
// and is a failed attempt. None when the ladder's restart returned.
//
// Main thread; the engine must outlive the fetch, which lives for one step of the pipeline.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/PackagePatches.h"
#include "launcher/RetryLadder.h"
#include "launcher/VerifiedPackage.h"
#include "platform/tasks/Task.h"

namespace platform::codeloader {
class CodeModule;
}
namespace platform::engine {
class Engine;
}

namespace game::launcher {

class CacheWrites;
class PackageDownload;

class PackageFetch {
public:
    struct Launch {
        std::optional<std::string> SandboxPath;
        std::string CdnServer;
        // Files of another build that stale-file cleanup keeps (LaunchPlan::SparedCacheFiles).
        std::vector<std::string> SparedCacheFiles;
        // The patches the answer lists (LaunchPlan::Patches), tried before a whole download.
        PackagePatches Patches;
        std::function<void(std::string_view line)> ErrorLine;
        void (*HideLoading)();
        // Where the downloads' time and bytes are added up, for the outcome report; may be null.
        LaunchRecord* Record = nullptr;
        // Where a downloaded package's cache file is written once its module is loaded; null
        // writes it on the calling thread, still after the load.
        CacheWrites* Writes = nullptr;
    };

    PackageFetch(platform::engine::Engine& engine, RetryLadder ladder, Launch launch);

    platform::tasks::Task<platform::codeloader::CodeModule*> LoadAsync(std::string module,
                                                                       std::string digest);
    // The download of `url` through `download`, which keeps what arrives for the next attempt or
    // launch (PackageDownload.h) and reports the progress.
    platform::tasks::Task<std::optional<std::vector<std::uint8_t>>> DownloadAsync(std::string url,
                                                                                  PackageDownload& download);
    // The same in memory only, `digest` verifying the bytes.
    platform::tasks::Task<std::optional<std::vector<std::uint8_t>>> DownloadAsync(std::string url,
                                                                                  std::string digest);

    // The one step from a code package's packed bytes to its loaded module, for a cache file and a
    // download alike: unpacked in one pass, the module image straight into the code loader's
    // memory, then loaded. Bytes that another process could change meanwhile (a mapped cache file)
    // come with the digest they must have: they are digested as they are unpacked, from the
    // copies they are unpacked from, and only when the digest matches is `onVerified` called and
    // the module loaded; otherwise returns null having loaded nothing, also when the bytes fail to
    // unpack. Bytes without a digest must be verified already and private to this process (a
    // download's body). Throws what unpacking and loading throw for verified bytes. `consumed`
    // is told how much of `packed` is read for good, as UnpackCodePackage tells it.
    platform::codeloader::CodeModule* LoadVerifiedPackage(
        std::span<const std::uint8_t> packed, std::optional<std::string_view> digest,
        const std::function<void()>& onVerified = {},
        const std::function<void(std::size_t consumed)>& consumed = {});

private:
    // Loads an unpacked, verified package into the code loader; throws what the loader throws.
    platform::codeloader::CodeModule& LoadPackage(VerifiedPackage package);
    // Makes the verified download (or, without one, `packed` itself) the cache file under `path`,
    // through the launch's writes.
    void KeepDownload(std::unique_ptr<PackageDownload> download, std::string path,
                      std::vector<std::uint8_t> packed);
    // The most one package answer may bring (the web client's content cap).
    std::size_t ContentCap() const;

    platform::engine::Engine& _engine;
    RetryLadder _ladder;
    Launch _launch;
};

}  // namespace game::launcher
