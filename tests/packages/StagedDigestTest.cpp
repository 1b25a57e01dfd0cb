// StagedDigest's two ways of hashing: on the caller's thread up to InlineBytes, then on a thread of
// its own; the digest is that of every piece in order either way.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <vector>

#include "packages/Md5Digest.h"
#include "packages/StagedDigest.h"
#include "tests/packages/ChunkBytes.h"

namespace game::packages {
namespace {

using fixtures::Bytes;

// Counts this process's threads as the entries of /proc/self/task, which lets the test see from
// outside whether a StagedDigest started one. Each case copies random pieces into the spans Stage
// returns, calls Digest after each, and keeps its own copy to compare Finish with ComputeMd5.
std::size_t ThreadsOfThisProcess() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

struct Pieces {
    const char* Name;
    std::vector<std::size_t> Lengths;
    bool StartsTheThread;
};

constexpr std::size_t Inline = StagedDigest::InlineBytes;

// Inline / 2 and Inline - Inline / 2 add up to Inline even when it is odd, so one more byte is the
// smallest overflow. In the last case 4 + 1 + (Inline - 5) fills the inline bytes exactly, and the
// 3 MiB piece is the first past them.
const Pieces Cases[] = {
    {"one small piece", {64 << 10}, false},
    {"pieces that fill the inline bytes exactly", {Inline / 2, Inline - Inline / 2}, false},
    {"a piece one byte past them", {Inline / 2, Inline - Inline / 2 + 1}, true},
    {"a first piece larger than them", {Inline + 1}, true},
    {"small pieces, then many large ones",
     {4, 1, Inline - 5, 3 << 20, 1 << 20, 7, 2 << 20, 1 << 20, 5, 1 << 20, 9},
     true},
};

TEST(StagedDigest, HashesOnTheCallersThreadUpToItsInlineBytesAndDigestsEveryPieceInOrder) {
    std::mt19937 random(7);
    for (const Pieces& pieces : Cases) {
        SCOPED_TRACE(pieces.Name);
        Bytes all;
        const std::size_t threadsBefore = ThreadsOfThisProcess();
        StagedDigest digest;
        for (const std::size_t length : pieces.Lengths) {
            Bytes piece(length);
            for (auto& byte : piece) byte = static_cast<std::uint8_t>(random());
            std::memcpy(digest.Stage(length).data(), piece.data(), length);
            digest.Digest();
            all.insert(all.end(), piece.begin(), piece.end());
        }
        // Counted before Finish, since a thread that had ended by then would not show.
        EXPECT_EQ(ThreadsOfThisProcess() > threadsBefore, pieces.StartsTheThread);
        EXPECT_EQ(digest.Finish(), ComputeMd5(all));
    }
}

}  // namespace
}  // namespace game::packages
