// FileSystemOverCalls: the FileSystem, every operation made of single FileCalls.
//
// RealFileSystem() is one over RealFileCalls(); a test puts one over a counting, failing double of
// the calls. Each operation's contract is FileSystem's; a failed call surfaces as FileSystemError
// naming that call ("write", "fsync", "rename", ...), the path it was about and the errno text; a
// file ReadAll refuses surfaces as "read" with the refusal's text (see FileSystem::ReadAll). No
// descriptor is left open after any operation, whatever failed. Holds a reference to the calls,
// which must outlive it; thread safe when the calls are.
#pragma once

#include <optional>

#include "platform/engine/FileCalls.h"
#include "platform/engine/FileSystem.h"

namespace platform::engine {

class FileSystemOverCalls final : public FileSystem {
public:
    explicit FileSystemOverCalls(FileCalls& calls) noexcept : _calls(calls) {}

    using FileSystem::MapReadOnly;
    using FileSystem::ReadAll;

    bool Exists(const std::filesystem::path& path) override;
    std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path, std::size_t maxBytes) override;
    FileMapping MapReadOnly(const std::filesystem::path& path, std::size_t maxBytes) override;
    bool HoldsExactly(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override;
    void WriteAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override;
    std::unique_ptr<AppendingFile> OpenToAppend(const std::filesystem::path& path,
                                                std::size_t maxKept) override;
    std::unique_ptr<AppendOnlyFile> OpenAppendOnly(const std::filesystem::path& path) override;
    void RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to) override;
    std::vector<std::string> List(const std::filesystem::path& folder, std::string_view pattern) override;
    void Delete(const std::filesystem::path& path) override;
    void CreateDirectories(const std::filesystem::path& path) override;

private:
    FileDescriptor Open(const std::filesystem::path& path, int flags, std::string_view operation);
    FileDescriptor OpenToRead(const std::filesystem::path& path);
    // The size of the open file, which must be a regular file no longer than `maxBytes`.
    std::size_t RegularFileSize(int fd, const std::filesystem::path& path, std::size_t maxBytes);
    // Reads on to the end of the file, at most `maxBytes`; none when there is more.
    std::optional<std::vector<std::uint8_t>> ReadRest(int fd, const std::filesystem::path& path,
                                                      std::size_t maxBytes);
    std::size_t ReadSome(int fd, std::uint8_t* target, std::size_t count, const std::filesystem::path& path);
    void WriteTemporary(const std::filesystem::path& temporary, const std::filesystem::path& path,
                        std::span<const std::uint8_t> bytes);
    void SyncFolder(const std::filesystem::path& folder);

    FileCalls& _calls;
};

}  // namespace platform::engine
