// FaultyFileSystem: the real file system over real files, with every single call it makes counted
// and any one of them made to fail.
//
// It is a FileSystemOverCalls over a double of the file calls, so one instance can stand under the
// engine (EngineOptions::Files) and the code loader's symbol store at once and see every call of a
// whole run. Calls are counted from 1 since construction, per kind and over all kinds; a fault
// names the n-th call of one kind or of any kind (optionally only of calls whose path contains a
// text), and makes that call fail with the chosen errno without making it. It fires once, or, as a
// device that stays broken, on that call and every later matching one. To sweep a run: run it
// once clean, read Events() or Count(), then run it again for each k up to that count with
// FailNthEvent(k, ...) or FailFromNthEvent(k, ...) on a fresh instance.
//
// A failed close still releases the descriptor, as close(2) does on Linux; a torn write writes a
// prefix for real before it fails. A space quota makes writes behave as on a full disk. Thread
// safe: calls are made one at a time under a lock.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/FileSystemOverCalls.h"

namespace testing_support {

enum class FileCall {
    Open,
    Read,
    Write,
    Sync,
    Lock,
    Close,
    Rename,
    Unlink,
    MakeDirectory,
    Stat,
    FileStatus,
    List,
    Map,
    Unmap,
    DropPages
};
std::string_view ToString(FileCall kind) noexcept;

// One call as the run made it. Path is the file the call is about: for a call on a descriptor the
// path it was opened by, for a rename "<from> -> <to>".
struct FileEvent {
    FileCall Kind;
    std::string Path;
};

class FaultyFileSystem final : public platform::engine::FileSystem {
public:
    FaultyFileSystem();
    ~FaultyFileSystem() override;

    using FileSystem::MapReadOnly;
    using FileSystem::ReadAll;

    bool Exists(const std::filesystem::path& path) override;
    std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path, std::size_t maxBytes) override;
    platform::engine::FileMapping MapReadOnly(const std::filesystem::path& path,
                                              std::size_t maxBytes) override;
    void WriteAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override;
    std::unique_ptr<platform::engine::AppendingFile> OpenToAppend(const std::filesystem::path& path,
                                                                  std::size_t maxKept) override;
    std::unique_ptr<platform::engine::AppendOnlyFile> OpenAppendOnly(
        const std::filesystem::path& path) override;
    void RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to) override;
    std::vector<std::string> List(const std::filesystem::path& folder, std::string_view pattern) override;
    void Delete(const std::filesystem::path& path) override;
    void CreateDirectories(const std::filesystem::path& path) override;

    // The n-th call of `kind` among those whose path contains `pathPart` fails with `error`.
    void FailNth(FileCall kind, std::size_t nth, int error, std::string pathPart = {});
    // The n-th call of any kind among those whose path contains `pathPart` fails with `error`.
    void FailNthEvent(std::size_t nth, int error, std::string pathPart = {});
    // As FailNthEvent, and every later call whose path contains `pathPart` fails with `error` too.
    void FailFromNthEvent(std::size_t nth, int error, std::string pathPart = {});
    // The n-th write among those whose path contains `pathPart` writes the first `keptBytes` of its
    // data and then fails with `error`, leaving a torn file behind it.
    void TearNthWrite(std::size_t nth, std::size_t keptBytes, int error, std::string pathPart = {});
    // Every write hands at most this many bytes to the real write, which then reports a short write.
    void LimitWrites(std::size_t maxBytes);
    // The writes from now on may hand at most `bytes` in all to the real writes, as a disk with that
    // much space left: the write that reaches the quota writes what still fits, every later one
    // fails with ENOSPC. Deleting a file gives no space back.
    void LimitSpace(std::size_t bytes);

    // Every call so far, of any kind.
    std::size_t Events() const;
    std::size_t Count(FileCall kind, std::string_view pathPart = {}) const;
    std::vector<FileEvent> Trace() const;
    // Descriptors opened through this file system and not closed yet.
    std::size_t OpenDescriptors() const;
    // Mappings made through this file system and not unmapped yet.
    std::size_t OpenMappings() const;
    // True when every fault set has failed its call.
    bool AllFaultsFired() const;

private:
    class Calls;

    std::unique_ptr<Calls> _calls;
    platform::engine::FileSystemOverCalls _files;
};

}  // namespace testing_support
