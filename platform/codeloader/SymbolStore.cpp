#include "platform/codeloader/SymbolStore.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/codeloader/CodeLoaderErrors.h"
#include "platform/codeloader/ElfImage.h"

namespace platform::codeloader {

namespace {

constexpr const char* RecordsFolder = "modules";
// A record is a build-id's hexadecimal text; anything longer is not one of ours.
constexpr std::size_t MaxRecordBytes = 256;

bool IsRecordName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == name.npos;
}

bool IsBuildIdText(std::string_view text) {
    return text.size() >= 4 && text.size() % 2 == 0 &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

std::string SymbolStore::PathFor(std::span<const std::uint8_t> buildId) const {
    return PathForHex(HexText(buildId));
}

std::string SymbolStore::PathForHex(const std::string& hex) const {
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

void SymbolStore::Record(std::string_view moduleName, std::span<const std::uint8_t> buildId) {
    if (!Enabled() || !IsRecordName(moduleName)) return;
    const std::filesystem::path folder = std::filesystem::path(_folder) / RecordsFolder;
    const std::filesystem::path record = folder / moduleName;
    const std::string hex = HexText(buildId);
    try {
        // A warm launch finds its own build recorded and writes nothing.
        if (const std::string recorded = RecordedBuild(record); recorded != hex) {
            RemoveImageOf(recorded);
            _files.CreateDirectories(folder);
            _files.WriteAtomically(record,
                                   std::span(reinterpret_cast<const std::uint8_t*>(hex.data()), hex.size()));
        }
        platform::engine::RemoveLeftoverTemporaries(_files, folder, std::string(moduleName));
    } catch (const platform::engine::FileSystemError& error) {
        throw CodeLoaderError("could not record the symbol image of module '" + std::string(moduleName) +
                              "': " + error.what());
    }
}

// A record that cannot be read names no build: it is replaced, and what it named (if anything)
// stays.
std::string SymbolStore::RecordedBuild(const std::filesystem::path& record) {
    try {
        if (!_files.Exists(record)) return {};
        const auto bytes = _files.ReadAll(record, MaxRecordBytes);
        return std::string(bytes.begin(), bytes.end());
    } catch (const platform::engine::FileSystemError&) {
        return {};
    }
}

// A record that holds anything but a build-id names nothing to remove.
void SymbolStore::RemoveImageOf(const std::string& recorded) {
    if (!IsBuildIdText(recorded)) return;
    const std::string old = PathForHex(recorded);
    if (_files.Exists(old)) _files.Delete(old);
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
