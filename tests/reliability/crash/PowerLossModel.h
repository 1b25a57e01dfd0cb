// PowerLossModel: the folder that a power loss could leave behind, replayed from a recording of a
// process's calls on it (FileEventRecord.h).
//
// The model of the file system, deliberately weak, so that what holds in it holds on any file
// system a phone may have:
// - The folder itself existed, durably and empty, before the recorded process started, as an
//   app's sandbox does. Nothing outside it is modelled.
// - A file's data is durable as far as its last successful fsync (fdatasync alike). Each write
//   since then is lost, or survives cut at a random length (from none of its bytes to all of
//   them), independently of the others and of their order; a file that grows by a lost write is
//   left as long as what survived makes it, with zeros in the holes. A truncation since then
//   happened or did not. Nothing is assumed about data reaching the disk before a rename of its
//   file: a rename can survive while the data under it does not.
// - A folder's entries (the files and folders created, renamed into or out of it, unlinked) are
//   durable as of its last successful fsync; every later change is undone. A folder made by
//   mkdir therefore exists after the loss only when its parent was fsynced after the mkdir.
// - A file renamed away after its old name was made durable, with the rename not, is found under
//   both names when both folders say so; each name gets its own copy of the data.
// - Failed calls change nothing.
//
// Replay(calls, cut) applies the calls before the event numbered `cut` (IsEvent counts them from
// 0; cut = the number of events applies all). Materialise writes what survives into an existing,
// empty folder, the random lengths drawn from `seed`, so one seed always builds the same folder.
// On a call the model cannot follow (a path that does not exist in it, a descriptor never opened),
// Replay throws std::runtime_error naming the call. Single thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/reliability/crash/FileEventRecord.h"

namespace reliability {

class PowerLossModel {
public:
    PowerLossModel();

    void Replay(const std::vector<FileRecord>& calls, std::size_t cut);
    void Materialise(const std::filesystem::path& folder, std::uint32_t seed) const;

private:
    struct Write {
        std::uint64_t Offset = 0;
        std::vector<std::uint8_t> Bytes;  // empty with Truncates
        bool Truncates = false;
    };
    struct Node {
        bool IsFolder = false;
        std::vector<std::uint8_t> DurableData;
        std::vector<Write> Unsynced;
        std::map<std::string, std::size_t> Entries;
        std::map<std::string, std::size_t> DurableEntries;
    };
    using Random = std::mt19937;

    void Apply(const FileRecord& call);
    void Open(const FileRecord& call);
    void Sync(std::size_t node);
    std::size_t NewNode(bool isFolder);
    // The folder holding `path` and the name in it.
    std::pair<std::size_t, std::string> Locate(const std::string& path) const;
    std::optional<std::size_t> Find(const std::string& path) const;
    std::size_t NodeOf(int descriptor) const;
    static std::vector<std::uint8_t> Current(const Node& node);
    static std::vector<std::uint8_t> Survivor(const Node& node, Random& random);
    void MaterialiseFolder(std::size_t folder, const std::filesystem::path& path, Random& random) const;

    std::vector<Node> _nodes;
    std::map<int, std::size_t> _descriptors;
};

}  // namespace reliability
