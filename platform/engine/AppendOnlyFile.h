// AppendOnlyFile: an open file that text is added to at its end, by this process and by others
// at the same time (the launch log of a sandbox folder two players may share).
//
// Made by FileSystem::OpenAppendOnly. Every Append lands after whatever the file holds at that
// moment, also when another process appended meanwhile; the file is never read, locked, cut or
// synced through this object. Failures throw FileSystemError ("write") naming the path; a failed
// Append may have written a prefix of its bytes. One thread at a time.
#pragma once

#include <cstdint>
#include <span>

namespace platform::engine {

class AppendOnlyFile {
public:
    // Closes the file; a failed close is ignored.
    virtual ~AppendOnlyFile() = default;

    virtual void Append(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace platform::engine
