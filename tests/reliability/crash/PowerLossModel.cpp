/*
 * Replays recorded calls into an in-memory tree of nodes and writes out one folder that a power
 * loss could leave. Each node holds two states: the live one, which later calls resolve paths
 * against, and the durable one, which a sync brings up to date. Replay changes the live state call
 * by call, and Materialise walks only durable entries, drawing at random what remains of unsynced
 * writes. Names and descriptors refer to nodes by index, so a file keeps its data through renames
 * and while it is open.
 */
#include "tests/reliability/crash/PowerLossModel.h"

#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace reliability {

namespace {

constexpr std::size_t Root = 0;

// Growth fills with zeros, which makes the holes: 3 bytes placed at offset 5 in 2 bytes of data
// give 8 bytes, with 2 to 4 zero.
void Place(std::vector<std::uint8_t>& data, std::uint64_t offset, const std::uint8_t* bytes,
           std::size_t count) {
    if (data.size() < offset + count) data.resize(offset + count);
    std::copy(bytes, bytes + count, data.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

// The root must be the first node made, since Root is index 0.
PowerLossModel::PowerLossModel() { NewNode(true); }

// State adds up across calls and is not reset here, so each cut needs a fresh model.
void PowerLossModel::Replay(const std::vector<FileRecord>& calls, std::size_t cut) {
    std::size_t events = 0;
    for (const FileRecord& call : calls) {
        // Counting comes before the check for success, because a failed event also used up a
        // number in the shim. With create, write, close, sync and a cut of 2, the close is not
        // counted and replay stops before the sync.
        if (IsEvent(call.Operation) && events++ == cut) return;
        if (!call.Succeeded) continue;
        try {
            Apply(call);
        } catch (const std::exception& e) {
            throw std::runtime_error("the model cannot follow '" + call.Describe() + "': " + e.what());
        }
    }
}

void PowerLossModel::Apply(const FileRecord& call) {
    switch (call.Operation) {
        case FileOperation::Open:
        case FileOperation::Create:
            Open(call);
            break;
        case FileOperation::Write:
            _nodes[NodeOf(call.Descriptor)].Unsynced.push_back({call.Offset, call.Bytes, false});
            break;
        case FileOperation::Sync:
            Sync(NodeOf(call.Descriptor));
            break;
        case FileOperation::Close:
            _descriptors.erase(call.Descriptor);
            break;
        case FileOperation::Rename: {
            const auto [fromFolder, fromName] = Locate(call.Path);
            // A missing source makes at() throw, which Replay turns into its error naming the
            // call. Only live entries change here, so the old name stays in DurableEntries until
            // its folder is synced.
            const auto moved = _nodes[fromFolder].Entries.at(fromName);
            _nodes[fromFolder].Entries.erase(fromName);
            const auto [toFolder, toName] = Locate(call.Target);
            _nodes[toFolder].Entries[toName] = moved;
            break;
        }
        case FileOperation::Unlink: {
            const auto [folder, name] = Locate(call.Path);
            // Only the name goes. The node stays in _nodes, as open descriptors and durable
            // entries may still refer to its index.
            if (_nodes[folder].Entries.erase(name) == 0) throw std::runtime_error("no such entry");
            break;
        }
        case FileOperation::MakeFolder: {
            const auto [folder, name] = Locate(call.Path);
            const std::size_t made = NewNode(true);
            _nodes[folder].Entries[name] = made;
            break;
        }
    }
}

// An existing file keeps its node, so earlier unsynced writes stay attached to it. A reused
// descriptor number simply points at the new node.
void PowerLossModel::Open(const FileRecord& call) {
    auto node = Find(call.Path);
    if (!node) {
        if ((call.Flags & O_CREAT) == 0) throw std::runtime_error("no such file");
        const auto [folder, name] = Locate(call.Path);
        node = NewNode(false);
        _nodes[folder].Entries[name] = *node;
    } else if ((call.Flags & O_TRUNC) != 0 && !_nodes[*node].IsFolder) {
        // Truncation is queued among the writes instead of clearing the data, because the loss may
        // undo it.
        _nodes[*node].Unsynced.push_back({0, {}, true});
    }
    _descriptors[call.Descriptor] = *node;
}

// Syncing a folder makes its own names durable, not the data or entries of its children. For a
// file, the queue is folded into the durable data and must then be emptied, or Survivor would
// treat those writes as still at risk.
void PowerLossModel::Sync(std::size_t node) {
    Node& synced = _nodes[node];
    if (synced.IsFolder) {
        synced.DurableEntries = synced.Entries;
        return;
    }
    synced.DurableData = Current(synced);
    synced.Unsynced.clear();
}

// May move every node in memory, so a reference into _nodes must not be held across this call;
// indices stay valid.
std::size_t PowerLossModel::NewNode(bool isFolder) {
    _nodes.push_back({});
    _nodes.back().IsFolder = isFolder;
    return _nodes.size() - 1;
}

// The last name need not exist, which lets creations and rename targets use this too. For "a" the
// parent is empty and means the root; for "d/a" it is looked up as "d".
std::pair<std::size_t, std::string> PowerLossModel::Locate(const std::string& path) const {
    const std::filesystem::path relative(path);
    const auto parent = relative.parent_path();
    const auto folder = parent.empty() ? std::optional<std::size_t>(Root) : Find(parent.string());
    if (!folder || !_nodes[*folder].IsFolder) throw std::runtime_error("no such folder");
    return {*folder, relative.filename().string()};
}

// Follows live entries. A path that runs through a file finds nothing, as a file node has no
// entries.
std::optional<std::size_t> PowerLossModel::Find(const std::string& path) const {
    std::size_t node = Root;
    for (const auto& component : std::filesystem::path(path)) {
        if (component == ".") continue;
        const auto found = _nodes[node].Entries.find(component.string());
        if (found == _nodes[node].Entries.end()) return std::nullopt;
        node = found->second;
    }
    return node;
}

std::size_t PowerLossModel::NodeOf(int descriptor) const {
    const auto found = _descriptors.find(descriptor);
    if (found == _descriptors.end()) throw std::runtime_error("a descriptor that is not open");
    return found->second;
}

std::vector<std::uint8_t> PowerLossModel::Current(const Node& node) {
    std::vector<std::uint8_t> data = node.DurableData;
    for (const Write& write : node.Unsynced) {
        if (write.Truncates) data.clear();
        Place(data, write.Offset, write.Bytes.data(), write.Bytes.size());
    }
    return data;
}

// Each queued item takes one draw, in queue order. A 4-byte write keeps 0 to 4 bytes: if one at
// offset 4 keeps none and a 2-byte one at offset 8 keeps both, 4 durable bytes become 10, with 4
// to 7 zero.
std::vector<std::uint8_t> PowerLossModel::Survivor(const Node& node, Random& random) {
    std::vector<std::uint8_t> data = node.DurableData;
    for (const Write& write : node.Unsynced) {
        // Plain modulo rather than a distribution: the same seed builds the same folder with any
        // standard library.
        if (write.Truncates) {
            if (random() % 2 == 0) data.clear();
            continue;
        }
        const std::size_t kept = random() % (write.Bytes.size() + 1);
        // Placing zero bytes would still stretch the data to the offset, so a write that is wholly
        // lost is skipped.
        if (kept > 0) Place(data, write.Offset, write.Bytes.data(), kept);
    }
    return data;
}

void PowerLossModel::Materialise(const std::filesystem::path& folder, std::uint32_t seed) const {
    Random random(seed);
    MaterialiseFolder(Root, folder, random);
}

void PowerLossModel::MaterialiseFolder(std::size_t folder, const std::filesystem::path& path,
                                       Random& random) const {
    // The map iterates in name order, which keeps the draws in the same sequence for a given seed.
    // A synced file whose name was never made durable is not reached.
    for (const auto& [name, child] : _nodes[folder].DurableEntries) {
        const auto childPath = path / name;
        if (_nodes[child].IsFolder) {
            std::filesystem::create_directory(childPath);
            MaterialiseFolder(child, childPath, random);
            continue;
        }
        const auto data = Survivor(_nodes[child], random);
        std::ofstream file(childPath, std::ios::binary);
        file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!file) throw std::runtime_error("cannot write " + childPath.string());
    }
}

}  // namespace reliability
