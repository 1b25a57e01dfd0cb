#include "platform/codeloader/SymbolStore.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/codeloader/CodeLoaderErrors.h"
#include "platform/codeloader/ElfImage.h"

namespace platform::codeloader {

std::string SymbolStore::PathFor(std::span<const std::uint8_t> buildId) const {
    const std::string hex = HexText(buildId);
    return (std::filesystem::path(_folder) / ".build-id" / hex.substr(0, 2) / (hex.substr(2) + ".debug"))
        .string();
}

void SymbolStore::Keep(std::span<const std::uint8_t> buildId, std::span<const std::uint8_t> image) {
    if (!Enabled()) return;
    const std::string path = PathFor(buildId);
    try {
        if (!Holds(path, image)) {
            _files.CreateDirectories(std::filesystem::path(path).parent_path());
            _files.WriteAtomically(path, image);
        }
        // The temporary of a process that still runs is its write in flight, which must reach its
        // rename (two players on one sandbox keep the same build-id).
        const std::filesystem::path file(path);
        platform::engine::RemoveLeftoverTemporaries(_files, file.parent_path(), file.filename().string());
    } catch (const platform::engine::FileSystemError& error) {
        throw CodeLoaderError("could not keep symbol image '" + path + "': " + error.what());
    }
}

bool SymbolStore::Holds(const std::string& path, std::span<const std::uint8_t> image) {
    if (!_files.Exists(path)) return false;
    // An unreadable file is replaced like a wrong one: the write that follows reports the reason
    // when the folder is no good. So is whatever ReadAll refuses (a link, a FIFO), and a file of
    // another length is refused before it is read.
    try {
        return _files.HoldsExactly(path, image);
    } catch (const platform::engine::FileSystemError&) {
        return false;
    }
}

}  // namespace platform::codeloader
