// AppendingFile: an open file that grows at its end a piece at a time, as a download's bytes
// arrive, held by one process at a time.
//
// Made by FileSystem::OpenToAppend, which takes an advisory lock on the file for as long as it is
// open (released by Close, the destructor, or the end of the process, a crash included), so two
// processes never write one such file at once. Nothing written is durable before Sync returns:
// after a crash or a power loss the file may be shorter than what was appended, or hold zeros in
// its place, so its bytes must be verified before they are trusted.
//
// Failures throw FileSystemError naming the call ("write", "create", "lock", "fsync", "close")
// and the path. A failed Sync is never retried: the data is then given up. One thread at a time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform::engine {

class AppendingFile {
public:
    // Closes the file when still open; a failed close is ignored.
    virtual ~AppendingFile() = default;

    // What the file held when it was opened (empty once taken, and when it held more than the
    // opener's limit, in which case the file has been emptied).
    virtual std::vector<std::uint8_t> TakeKept() noexcept = 0;
    // Writes every byte after what the file holds. On failure some prefix of `bytes` may be written.
    virtual void Append(std::span<const std::uint8_t> bytes) = 0;
    // Cuts the file to no bytes, to be written afresh; the file stays locked for this process.
    virtual void Empty() = 0;
    virtual void Sync() = 0;
    // Closes now, releasing the lock.
    virtual void Close() = 0;
};

}  // namespace platform::engine
