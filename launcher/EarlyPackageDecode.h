// EarlyPackageDecode: the cached code packages unpacked and checked on a thread of their own while
// the version request is in flight, for the package fetch to load when the answer names them.
//
// A cache file's name gives the digest it must have ("<module>_<digest>.bytes"), so its decode
// need not wait for the answer. At its making the decode looks in the sandbox folder for the one
// cache file of each module given (a module with none, with several or with a name that is no
// usable digest is left out) and starts one thread that unpacks them in that order, each exactly
// as the warm path does (VerifiedPackage.h): mapped, digested as it is unpacked, kept only when
// its bytes match the digest its name gives. It writes, deletes and logs nothing: a file that
// cannot be read, does not match or fails to unpack is only not offered, and the fetch then meets
// the file as it would without this (its warning, its removal, the download).
//
// Take(module, path) is the fetch's one look: when the module's decode was made from the file at
// `path` (the answer names the same digest) and was verified, waits for it to end and returns the
// images; the caller still loads them, on the main thread. Otherwise returns none, without
// waiting: the decode of another digest is dropped (its memory freed once it ends), and nothing of
// it is ever loaded. Either way the module's decode is not offered again.
//
// Threads: Take from one thread at a time (the main thread); the decode runs on its own thread.
// The destructor waits for the thread and drops what was not taken. The file system and the code
// loader must outlive the decode.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "launcher/VerifiedPackage.h"
#include "platform/codeloader/CodeLoader.h"
#include "platform/engine/FileSystem.h"

namespace game::launcher {

class EarlyPackageDecode {
public:
    EarlyPackageDecode(platform::engine::FileSystem& files, platform::codeloader::CodeLoader& loader,
                       const std::string& folder, const std::vector<std::string>& modules);
    ~EarlyPackageDecode();
    EarlyPackageDecode(const EarlyPackageDecode&) = delete;
    EarlyPackageDecode& operator=(const EarlyPackageDecode&) = delete;

    std::optional<VerifiedPackage> Take(std::string_view module, const std::string& path);

private:
    struct Decode {
        std::string Module;
        std::string Path;
        std::string Digest;
        // Under _mutex, as the rest below. Offered until Take: then Taken (waited for) or Dropped
        // (the thread skips it, or frees it once made).
        enum class Want { Offered, Taken, Dropped } Wanted = Want::Offered;
        bool Ended = false;
        std::optional<VerifiedPackage> Package;
    };

    void Run();
    void RunOne(Decode& decode);

    platform::engine::FileSystem& _files;
    platform::codeloader::CodeLoader& _loader;
    std::vector<std::unique_ptr<Decode>> _decodes;
    std::mutex _mutex;
    std::condition_variable _ended;
    std::thread _thread;
};

}  // namespace game::launcher
