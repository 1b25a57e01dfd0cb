// The symbol store over real files: what it trusts under a build-id, and two processes keeping the
// same build-id at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/codeloader/SymbolStore.h"
#include "platform/engine/FileSystem.h"
#include "tests/codeloader/TestFiles.h"
#include "tests/engine/FaultyFileSystem.h"

namespace codeloader_test {
namespace {

using platform::codeloader::SymbolStore;
using platform::engine::RealFileSystem;
using platform::engine::TemporaryMarker;
using Bytes = std::vector<std::uint8_t>;

const Bytes BuildId{0xab, 0xcd, 0xef, 0x01};

// Everything left in the folder of a kept image: the image itself and nothing else.
std::vector<std::string> FilesBeside(const std::string& path) {
    return RealFileSystem().List(std::filesystem::path(path).parent_path(), "*");
}

TEST(SymbolStore, AFileUnderTheBuildIdThatIsNotTheImageIsReplaced) {
    const Bytes image = SymbolImage("Game.Core");
    Bytes sameSizeOtherBytes = image;
    sameSizeOtherBytes[image.size() / 2] ^= 0xff;
    struct Case {
        const char* Name;
        Bytes Existing;
    };
    const Case cases[] = {
        {"truncated", Bytes(image.begin(), image.begin() + image.size() / 2)},
        {"empty", {}},
        {"same size, other bytes", sameSizeOtherBytes},
        {"longer",
         [&] {
             Bytes longer = image;
             longer.push_back(0);
             return longer;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder debug;
        SymbolStore store(debug.Path(), RealFileSystem());
        const std::string path = store.PathFor(BuildId);
        RealFileSystem().CreateDirectories(std::filesystem::path(path).parent_path());
        RealFileSystem().WriteAtomically(path, c.Existing);

        store.Keep(BuildId, image);

        EXPECT_EQ(ReadFile(path), image);
        EXPECT_EQ(FilesBeside(path),
                  std::vector<std::string>{std::filesystem::path(path).filename().string()});
    }
}

TEST(SymbolStore, AFileThatHoldsTheImageIsTrustedAndNotWrittenAgain) {
    TempFolder debug;
    const Bytes image = SymbolImage("Game.Core");
    testing_support::FaultyFileSystem files;
    SymbolStore store(debug.Path(), files);
    store.Keep(BuildId, image);
    const std::size_t opensOfTheFirst = files.Count(testing_support::FileCall::Open);

    store.Keep(BuildId, image);

    EXPECT_EQ(files.Count(testing_support::FileCall::Open, TemporaryMarker), 1u);
    EXPECT_EQ(files.Count(testing_support::FileCall::Open), opensOfTheFirst + 1);  // the one read
    EXPECT_EQ(ReadFile(store.PathFor(BuildId)), image);
}

// A pid that no process has: a child's, once it has been waited for.
pid_t EndedPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Leaves what a write of `path` by `writer` leaves when it is killed; returns the file's name.
std::string WriteLeftover(const std::string& path, pid_t writer) {
    const std::string leftover = path + std::string(TemporaryMarker) + std::to_string(writer) + "_0";
    RealFileSystem().CreateDirectories(std::filesystem::path(path).parent_path());
    RealFileSystem().WriteAtomically(leftover, Bytes{1, 2, 3});
    return std::filesystem::path(leftover).filename().string();
}

TEST(SymbolStore, TheTemporaryOfAKilledWriteIsRemovedWhenTheBuildIdIsKept) {
    const Bytes image = SymbolImage("Game.Core");
    struct Case {
        const char* Name;
        bool ImageAlreadyKept;
    };
    const Case cases[] = {{"the image is written", false}, {"the image already lay there", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder debug;
        SymbolStore store(debug.Path(), RealFileSystem());
        const std::string path = store.PathFor(BuildId);
        if (c.ImageAlreadyKept) store.Keep(BuildId, image);
        WriteLeftover(path, EndedPid());

        store.Keep(BuildId, image);

        EXPECT_EQ(ReadFile(path), image);
        EXPECT_EQ(FilesBeside(path),
                  std::vector<std::string>{std::filesystem::path(path).filename().string()});
    }
}

TEST(SymbolStore, TheTemporaryOfAWriterThatStillRunsIsLeftToIt) {
    TempFolder debug;
    const Bytes image = SymbolImage("Game.Core");
    SymbolStore store(debug.Path(), RealFileSystem());
    const std::string path = store.PathFor(BuildId);
    const std::string inFlight = WriteLeftover(path, ::getpid());

    store.Keep(BuildId, image);

    EXPECT_EQ(ReadFile(path), image);
    EXPECT_EQ(FilesBeside(path),
              (std::vector<std::string>{std::filesystem::path(path).filename().string(), inFlight}));
}

// Each child keeps the image in a fresh debug folder per round, all rounds in the same order, so
// the two children race for the same build-id in every round.
[[noreturn]] void KeepInEveryRound(int startSignal, const std::string& root, int rounds, const Bytes& image) {
    char ignored;
    while (::read(startSignal, &ignored, 1) < 0 && errno == EINTR) {
    }
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        try {
            SymbolStore(root + "/" + std::to_string(round), RealFileSystem()).Keep(BuildId, image);
        } catch (const std::exception&) {
            ++failures;
        }
    }
    ::_exit(failures == 0 ? 0 : 1);
}

TEST(SymbolStore, TwoProcessesKeepingTheSameBuildIdAtOnceBothSucceed) {
    constexpr int Rounds = 40;
    TempFolder root;
    const Bytes image = SymbolImage("Game.Core");
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(start[1]);
            KeepInEveryRound(start[0], root.Path(), Rounds, image);
        }
    }
    // Closing the pipe's writing end wakes both children at once.
    ::close(start[0]);
    ::close(start[1]);

    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string path =
            SymbolStore(root.Path() + "/" + std::to_string(round), RealFileSystem()).PathFor(BuildId);
        EXPECT_EQ(ReadFile(path), image);
        EXPECT_EQ(FilesBeside(path),
                  std::vector<std::string>{std::filesystem::path(path).filename().string()});
    }
}

}  // namespace
}  // namespace codeloader_test
