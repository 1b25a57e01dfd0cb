#include "launcher/EarlyPackageDecode.h"

#include <system_error>

#include "launcher/SandboxCache.h"

namespace game::launcher {

EarlyPackageDecode::EarlyPackageDecode(platform::engine::FileSystem& files,
                                       platform::codeloader::CodeLoader& loader, const std::string& folder,
                                       const std::vector<std::string>& modules)
    : _files(files), _loader(loader) {
    for (const auto& module : modules) {
        try {
            const auto names = _files.List(folder, module + "_*.bytes");
            if (names.size() != 1) continue;
            const std::string& name = names.front();
            const std::string prefix = module + "_";
            std::string digest = name.substr(prefix.size(), name.size() - prefix.size() - 6);
            SandboxCache::CheckNamePart(digest, "the cache file's digest");
            auto decode = std::make_unique<Decode>();
            decode->Module = module;
            decode->Path = folder + "/" + name;
            decode->Digest = std::move(digest);
            _decodes.push_back(std::move(decode));
        } catch (const std::exception&) {
            // A folder or a name it cannot use: the fetch meets the module as it would without this.
        }
    }
    if (_decodes.empty()) return;
    try {
        _thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        _decodes.clear();
    }
}

EarlyPackageDecode::~EarlyPackageDecode() {
    if (!_thread.joinable()) return;
    {
        std::lock_guard lock(_mutex);
        for (auto& decode : _decodes) decode->Wanted = Decode::Want::Dropped;
    }
    _thread.join();
}

void EarlyPackageDecode::Run() {
    for (auto& decode : _decodes) {
        {
            std::lock_guard lock(_mutex);
            if (decode->Wanted == Decode::Want::Dropped) {
                decode->Ended = true;
                continue;
            }
        }
        RunOne(*decode);
        _ended.notify_all();
    }
}

void EarlyPackageDecode::RunOne(Decode& decode) {
    // Declared before the lock: a package nobody wants any more is freed after it is let go.
    std::optional<VerifiedPackage> package;
    try {
        auto mapped = _files.MapReadOnly(decode.Path);
        package = UnpackVerifiedPackage(_loader, mapped.Bytes(), decode.Digest,
                                        [&](std::size_t consumed) { mapped.DropBefore(consumed); });
    } catch (const std::exception&) {
        // Only not offered: the fetch reads the file itself and meets the same failure.
    }
    std::lock_guard lock(_mutex);
    decode.Ended = true;
    if (decode.Wanted != Decode::Want::Dropped) decode.Package = std::move(package);
}

std::optional<VerifiedPackage> EarlyPackageDecode::Take(std::string_view module, const std::string& path) {
    std::optional<VerifiedPackage> dropped;
    std::unique_lock lock(_mutex);
    for (auto& decode : _decodes) {
        if (decode->Module != module || decode->Wanted != Decode::Want::Offered) continue;
        if (decode->Path != path) {
            decode->Wanted = Decode::Want::Dropped;
            dropped = std::move(decode->Package);
            break;
        }
        decode->Wanted = Decode::Want::Taken;
        _ended.wait(lock, [&] { return decode->Ended; });
        return std::move(decode->Package);
    }
    lock.unlock();
    return std::nullopt;
}

}  // namespace game::launcher
