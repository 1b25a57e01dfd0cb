#include "platform/codeloader/SymbolStore.h"

#include <fcntl.h>

#include <cerrno>
#include <filesystem>

#include "platform/codeloader/CodeLoaderErrors.h"
#include "platform/codeloader/ElfImage.h"

namespace platform::codeloader {

namespace {

[[noreturn]] void Fail(const std::string& path, const char* step, int error) {
    throw CodeLoaderError("could not keep symbol image '" + path + "': " + step + ": " + ErrorText(error));
}

}  // namespace

std::string SymbolStore::PathFor(std::span<const std::uint8_t> buildId) const {
    const std::string hex = HexText(buildId);
    return (std::filesystem::path(_folder) / ".build-id" / hex.substr(0, 2) / (hex.substr(2) + ".debug"))
        .string();
}

void SymbolStore::Keep(std::span<const std::uint8_t> buildId, std::span<const std::uint8_t> image) {
    if (!Enabled()) return;
    const std::string path = PathFor(buildId);
    if (_calls.Exists(path.c_str()) == 0) return;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    CreateDirectories(folder);
    WriteAtomically(path, folder, image);
}

void SymbolStore::CreateDirectories(const std::string& folder) {
    std::filesystem::path partial;
    for (const auto& part : std::filesystem::path(folder)) {
        partial /= part;
        if (_calls.MakeDirectory(partial.c_str(), 0755) != 0 && errno != EEXIST) {
            Fail(folder, "creating the folder", errno);
        }
    }
}

void SymbolStore::WriteAtomically(const std::string& path, const std::string& folder,
                                  std::span<const std::uint8_t> image) {
    const std::string temporary = path + ".partial";
    FileHandle file(_calls, _calls.Open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.Get() < 0) Fail(path, "creating the temporary file", errno);
    const char* step = nullptr;
    if (WriteAll(_calls, file.Get(), image) != 0) {
        step = "writing";
    } else if (_calls.Fsync(file.Get()) != 0) {
        step = "syncing";
    } else if (file.Close() != 0) {
        step = "closing";
    } else if (_calls.Rename(temporary.c_str(), path.c_str()) != 0) {
        step = "renaming";
    }
    if (step != nullptr) {
        const int error = errno;
        file.Close();
        _calls.Unlink(temporary.c_str());
        Fail(path, step, error);
    }
    // The rename is durable only once the folder's entry is on disk too.
    FileHandle directory(_calls, _calls.Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (directory.Get() < 0 || _calls.Fsync(directory.Get()) != 0) {
        const int error = errno;
        _calls.Unlink(path.c_str());
        Fail(path, "syncing the folder", error);
    }
}

}  // namespace platform::codeloader
