// FileEventRecord: the record that FileEventShim writes of a process's calls on one folder, and
// its reader.
//
// One line per call, fields separated by tabs, paths relative to the folder ("." is the folder):
//   <operation> <ok|failed> <fields of the operation>
//   open    ok fd flags path        an open without O_CREAT (no event)
//   create  ok fd flags path        an open with O_CREAT; flags as given, so O_EXCL and O_TRUNC show
//   write   ok fd offset length at  `length` bytes landed at `offset`; they are in the bytes file
//                                   (record name + RecordBytesSuffix) from byte `at` on
//   sync    ok fd                   fsync or fdatasync of a file or a folder
//   close   ok fd                   (no event)
//   rename  ok from to
//   unlink  ok path
//   mkdir   ok path
// A failed call is recorded with "failed" and the fields it was called with (a failed write
// without its bytes): it is still an event, which the process may be killed at.
//
// ReadFileRecords reads both files. On success returns the calls in order; on a line it cannot
// read throws std::runtime_error naming the line. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace reliability {

enum class FileOperation { Open, Create, Write, Sync, Close, Rename, Unlink, MakeFolder };

inline constexpr std::string_view RecordBytesSuffix = ".bytes";

constexpr const char* NameOf(FileOperation operation) noexcept {
    switch (operation) {
        case FileOperation::Open:
            return "open";
        case FileOperation::Create:
            return "create";
        case FileOperation::Write:
            return "write";
        case FileOperation::Sync:
            return "sync";
        case FileOperation::Close:
            return "close";
        case FileOperation::Rename:
            return "rename";
        case FileOperation::Unlink:
            return "unlink";
        case FileOperation::MakeFolder:
            return "mkdir";
    }
    return "?";
}

// The calls a process can be killed at; opens without O_CREAT and closes change nothing on disk.
constexpr bool IsEvent(FileOperation operation) noexcept {
    return operation != FileOperation::Open && operation != FileOperation::Close;
}

struct FileRecord {
    FileOperation Operation = FileOperation::Open;
    bool Succeeded = false;
    int Descriptor = -1;
    int Flags = 0;
    std::uint64_t Offset = 0;
    std::vector<std::uint8_t> Bytes;
    std::string Path;
    std::string Target;  // a rename's new name

    // "rename Game.Core_x.bytes.tmp1_0 -> Game.Core_x.bytes", "write Game.Core_x.bytes.tmp1_0 @0+4096"
    std::string Describe() const;
};

std::vector<FileRecord> ReadFileRecords(const std::filesystem::path& record);

}  // namespace reliability
