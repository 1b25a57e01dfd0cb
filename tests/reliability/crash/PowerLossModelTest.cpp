// The power-loss model on short call sequences: what a loss after them leaves, read back from the
// folder it builds.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/TestEngine.h"
#include "tests/reliability/crash/PowerLossModel.h"

namespace reliability {
namespace {

// Call puts these flags into its Create records and O_RDONLY | O_DIRECTORY into its Open records,
// so an Open built by these helpers is always a folder's.
constexpr int CreateFlags = O_WRONLY | O_CREAT | O_EXCL;

// Builds the record of a call that succeeded. Write, Sync and Close pass an empty path, so the
// descriptor number is all that ties them to the Create or Open before them; calls on a path alone
// keep -1.
FileRecord Call(FileOperation operation, std::string path, int descriptor = -1) {
    FileRecord call;
    call.Operation = operation;
    call.Succeeded = true;
    call.Path = std::move(path);
    call.Descriptor = descriptor;
    if (operation == FileOperation::Create) call.Flags = CreateFlags;
    if (operation == FileOperation::Open) call.Flags = O_RDONLY | O_DIRECTORY;
    return call;
}

FileRecord Write(int descriptor, std::string bytes) {
    FileRecord call = Call(FileOperation::Write, "", descriptor);
    call.Bytes.assign(bytes.begin(), bytes.end());
    return call;
}

FileRecord Rename(std::string from, std::string to) {
    FileRecord call = Call(FileOperation::Rename, std::move(from));
    call.Target = std::move(to);
    return call;
}

// Opens the folder as descriptor 9, syncs it and closes it.
std::vector<FileRecord> SyncFolder(const std::string& folder) {
    // 9 differs from the 3 the file calls use, so in a joined sequence one number never stands for
    // both a file and a folder.
    return {Call(FileOperation::Open, folder, 9), Call(FileOperation::Sync, "", 9),
            Call(FileOperation::Close, "", 9)};
}

// The pieces become one timeline, so their order decides the result: a rename placed before
// SyncFolder(".") is kept, the same rename placed after it is undone.
std::vector<FileRecord> Joined(std::vector<std::vector<FileRecord>> pieces) {
    std::vector<FileRecord> calls;
    for (auto& piece : pieces) calls.insert(calls.end(), piece.begin(), piece.end());
    return calls;
}

// Every file under the folder with its content, and every folder with "/".
std::map<std::string, std::string> Contents(const std::filesystem::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const auto name = std::filesystem::relative(entry.path(), folder).string();
        if (entry.is_directory()) {
            // The mark makes an empty folder visible to the comparison and keeps it apart from an
            // empty file, whose content is "".
            contents[name] = "/";
            continue;
        }
        std::ifstream file(entry.path(), std::ios::binary);
        contents[name] = {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    return contents;
}

// The fsync on descriptor 3 covers the file's bytes but not its name in the folder. Cases that
// expect a.tmp or a to survive therefore add a SyncFolder(".").
const std::vector<FileRecord> WrittenAndSynced{Call(FileOperation::Create, "a.tmp", 3), Write(3, "durable"),
                                               Call(FileOperation::Sync, "", 3),
                                               Call(FileOperation::Close, "", 3)};

TEST(PowerLossModel, OnlyWhatAFsyncMadeDurableSurvives) {
    struct Case {
        const char* Name;
        std::vector<FileRecord> Calls;
        std::map<std::string, std::string> Left;
    };
    // The cases come in pairs that differ in whether, when or which folder is synced. Syncing "d"
    // itself does not keep d, because its name is an entry of the parent; only the sync of "."
    // does.
    const Case cases[] = {
        {"a created file without a folder fsync is gone", WrittenAndSynced, {}},
        {"a rename without a folder fsync is undone",
         Joined({WrittenAndSynced, SyncFolder("."), {Rename("a.tmp", "a")}}),
         {{"a.tmp", "durable"}}},
        {"a rename made durable by a folder fsync stays",
         Joined({WrittenAndSynced, {Rename("a.tmp", "a")}, SyncFolder(".")}),
         {{"a", "durable"}}},
        {"an unlink without a folder fsync is undone",
         Joined({WrittenAndSynced, SyncFolder("."), {Call(FileOperation::Unlink, "a.tmp")}}),
         {{"a.tmp", "durable"}}},
        {"a folder whose parent was not synced is gone",
         Joined({{Call(FileOperation::MakeFolder, "d")}, SyncFolder("d")}),
         {}},
        {"a folder whose parent was synced stays",
         Joined({{Call(FileOperation::MakeFolder, "d")}, SyncFolder(".")}),
         {{"d", "/"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        testing_support::TemporaryFolder folder;
        PowerLossModel model;
        // The cut counts events, and there are never more events than calls, so the size puts it
        // after the last one. What is missing afterwards is missing for want of an fsync, not
        // because its call was cut off.
        model.Replay(c.Calls, c.Calls.size());
        model.Materialise(folder.Path(), 7);
        EXPECT_EQ(Contents(folder.Path()), c.Left);
    }
}

TEST(PowerLossModel, DataWrittenAfterTheLastFsyncSurvivesCutAtALengthTheSeedChooses) {
    // The file is never synced but its folder is, so the name a is durable while the length of its
    // data is left to the seed.
    const auto calls = Joined(
        {{Call(FileOperation::Create, "a", 3), Write(3, "0123456789"), Call(FileOperation::Close, "", 3)},
         SyncFolder(".")});
    PowerLossModel model;
    model.Replay(calls, calls.size());
    std::set<std::string> survivors;
    for (std::uint32_t seed = 0; seed < 16; ++seed) {
        testing_support::TemporaryFolder folder;
        model.Materialise(folder.Path(), seed);
        const auto left = Contents(folder.Path());
        // Under every seed the name has to be there, even if none of its bytes are.
        ASSERT_EQ(left.size(), 1u);
        const std::string& data = left.at("a");
        // Only a prefix is accepted: "0123" or an empty file passes, while changed bytes or a tail
        // filled with zeros fails.
        EXPECT_TRUE(std::string_view("0123456789").starts_with(data)) << data;
        survivors.insert(data);

        testing_support::TemporaryFolder again;
        // The same model is built a second time with the same seed. The result must match, so that
        // a failing seed can be replayed and building a folder does not change the replayed state.
        model.Materialise(again.Path(), seed);
        EXPECT_EQ(Contents(again.Path()), left) << "seed " << seed;
    }
    // Without this, a model that always kept all ten bytes, or always none, would pass the prefix
    // check.
    EXPECT_GT(survivors.size(), 1u) << "every seed left the same length";
}

TEST(PowerLossModel, ACutBeforeAnEventLeavesThatEventUndone) {
    const auto calls = Joined({WrittenAndSynced, {Rename("a.tmp", "a")}, SyncFolder(".")});
    testing_support::TemporaryFolder folder;
    PowerLossModel model;
    model.Replay(calls, 4);  // create, write, sync, rename: the folder's fsync is cut off

    model.Materialise(folder.Path(), 7);

    // Neither name may remain. No fsync of the folder came before the cut, so the creation of
    // a.tmp is undone along with the rename, although its bytes were synced.
    EXPECT_TRUE(Contents(folder.Path()).empty());
}

}  // namespace
}  // namespace reliability
