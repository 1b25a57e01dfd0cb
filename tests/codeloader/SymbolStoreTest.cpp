// The symbol store over real files: what it trusts under a build-id, and two processes keeping the
// same build-id at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "platform/codeloader/SharedObjectLoader.h"
#include "platform/codeloader/SymbolStore.h"
#include "platform/engine/FileSystem.h"
#include "tests/codeloader/TestFiles.h"
#include "tests/codeloader/TestHost.h"
#include "tests/engine/FaultyFileSystem.h"
#include "tests/engine/Watchdog.h"

namespace codeloader_test {
namespace {

using platform::codeloader::SymbolStore;
using platform::engine::RealFileSystem;
using platform::engine::TemporaryMarker;
using Bytes = std::vector<std::uint8_t>;

// Keeps debug images in real temporary folders and checks what is then on disk: the image under
// its build-id path, and which files lie beside it. The first tests put a wrong, matching or
// unfinished file in place before calling Keep, then two forked children race for the same paths,
// and the last test runs the loader over planted links and a FIFO. All but the last use this fixed
// build-id, which need not be the image's own.
const Bytes BuildId{0xab, 0xcd, 0xef, 0x01};

// Everything left in the folder of a kept image: the image itself and nothing else.
std::vector<std::string> FilesBeside(const std::string& path) {
    // The tests compare the result with bare file names, so the listing must give names without
    // folders.
    return RealFileSystem().List(std::filesystem::path(path).parent_path(), "*");
}

TEST(SymbolStore, AFileUnderTheBuildIdThatIsNotTheImageIsReplaced) {
    const Bytes image = SymbolImage("Game.Core");
    Bytes sameSizeOtherBytes = image;
    // Flipping one byte in the middle keeps the size and the beginning, so a check of either alone
    // would take this file for the image.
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
        // The file is planted before Keep has run, so its folder has to be made here.
        RealFileSystem().CreateDirectories(std::filesystem::path(path).parent_path());
        RealFileSystem().WriteAtomically(path, c.Existing);

        store.Keep(BuildId, image);

        EXPECT_EQ(ReadFile(path), image);
        // Comparing the whole listing also catches a temporary file that Keep left behind.
        EXPECT_EQ(FilesBeside(path),
                  std::vector<std::string>{std::filesystem::path(path).filename().string()});
    }
}

TEST(SymbolStore, AFileThatHoldsTheImageIsTrustedAndNotWrittenAgain) {
    TempFolder debug;
    const Bytes image = SymbolImage("Game.Core");
    // Used only to count calls; no fault is set up.
    testing_support::FaultyFileSystem files;
    SymbolStore store(debug.Path(), files);
    store.Keep(BuildId, image);
    // Taken between the two calls, so the opens of the second can be told apart however many the
    // first needed.
    const std::size_t opensOfTheFirst = files.Count(testing_support::FileCall::Open);

    store.Keep(BuildId, image);

    // Counted over both calls: the first Keep opened one temporary file, and the second opened
    // none because the bytes it read already matched.
    EXPECT_EQ(files.Count(testing_support::FileCall::Open, TemporaryMarker), 1u);
    EXPECT_EQ(files.Count(testing_support::FileCall::Open), opensOfTheFirst + 1);  // the one read
    EXPECT_EQ(ReadFile(store.PathFor(BuildId)), image);
}

// A pid that no process has: a child's, once it has been waited for.
pid_t EndedPid() {
    const pid_t child = ::fork();
    // With _exit the child skips the test program's exit handlers and does not flush its copy of
    // the output buffers.
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Until it is waited for, an ended child still holds its pid as a zombie and would look alive
    // to a check by pid.
    return child;
}

// Leaves what a write of `path` by `writer` leaves when it is killed; returns the file's name.
std::string WriteLeftover(const std::string& path, pid_t writer) {
    // The name is the target path, the marker, the writer's pid and a suffix, so pid 4711 gives a
    // name ending in 4711_0. The pid is what tells an abandoned file from one still in use.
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
    // Keep has to clean up on both ways through it, also when it finds the image in place and has
    // nothing to write.
    const Case cases[] = {{"the image is written", false}, {"the image already lay there", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder debug;
        SymbolStore store(debug.Path(), RealFileSystem());
        const std::string path = store.PathFor(BuildId);
        if (c.ImageAlreadyKept) store.Keep(BuildId, image);
        // Planted after the optional first Keep, which would otherwise remove it and leave the
        // second call nothing to clean.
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
    // The test's parent stands in for another player that is still writing.
    const std::string inFlight = WriteLeftover(path, ::getppid());

    // If the store removed the other writer's temporary, that writer would miss its file when it
    // came to move it into place.
    store.Keep(BuildId, image);

    EXPECT_EQ(ReadFile(path), image);
    // The order counts in this comparison. The temporary's name is the image's name with more
    // behind it, so it sorts second.
    EXPECT_EQ(FilesBeside(path),
              (std::vector<std::string>{std::filesystem::path(path).filename().string(), inFlight}));
}

// Each child keeps the image in a fresh debug folder per round, all rounds in the same order, so
// the two children race for the same build-id in every round.
[[noreturn]] void KeepInEveryRound(int startSignal, const std::string& root, int rounds, const Bytes& image) {
    char ignored;
    // No byte is ever sent: the read returns 0 once the last writing end is closed. A signal can
    // interrupt the wait earlier, and then it is taken up again.
    while (::read(startSignal, &ignored, 1) < 0 && errno == EINTR) {
    }
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        try {
            SymbolStore(root + "/" + std::to_string(round), RealFileSystem()).Keep(BuildId, image);
        } catch (const std::exception&) {
            // Counting instead of stopping keeps this child in the race, so the other one still
            // has a rival in the remaining rounds.
            ++failures;
        }
    }
    ::_exit(failures == 0 ? 0 : 1);
}

TEST(SymbolStore, TwoProcessesKeepingTheSameBuildIdAtOnceBothSucceed) {
    // A single round could pass because the writers happened not to overlap; forty give them many
    // chances to collide, each in a folder of its own.
    constexpr int Rounds = 40;
    TempFolder root;
    const Bytes image = SymbolImage("Game.Core");
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        // The child closes its copy of the writing end first, since its own read would never see
        // the end of the pipe while it held one. KeepInEveryRound does not return, so the child
        // never forks again or goes on into the checks below.
        if (child == 0) {
            ::close(start[1]);
            KeepInEveryRound(start[0], root.Path(), Rounds, image);
        }
    }
    // Closing the pipe's writing end wakes both children at once.
    ::close(start[0]);
    ::close(start[1]);

    // Both children must have ended before the folders are examined, as a running writer may still
    // have a temporary file there.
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

// Something planted under the kept image's name, where another process of the same user can put
// it; `other` is a file elsewhere that must stay as it was.
struct PlantedSymbolFile {
    const char* Name;
    // Receives the path to occupy and the path of the other file; the /dev/zero and FIFO cases
    // leave the second unused.
    std::function<void(const std::string& path, const std::string& other)> Plant;
};

const PlantedSymbolFile PlantedSymbolFiles[] = {
    {"a symbolic link to another file",
     [](const std::string& path, const std::string& other) {
         // A write that followed the link would replace these four bytes, which the test compares
         // afterwards.
         RealFileSystem().WriteAtomically(other, Bytes{'k', 'e', 'e', 'p'});
         std::filesystem::create_symlink(other, path);
     }},
    {"a symbolic link to another file that holds the image",
     [](const std::string& path, const std::string& other) {
         // Read through the link, the bytes equal the image, so comparing contents is not enough:
         // the store must also look at what kind of file lies there.
         RealFileSystem().WriteAtomically(other, SymbolImage("Game.Core"));
         std::filesystem::create_symlink(other, path);
     }},
    {"a symbolic link to /dev/zero",
     [](const std::string& path, const std::string&) { std::filesystem::create_symlink("/dev/zero", path); }},
    {"a FIFO without a writer",
     [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
};

TEST(SymbolStore, APlantedFileUnderTheBuildIdIsReplacedAndNothingIsWrittenThroughIt) {
    // The loader is given no build-id, so the planted path has to follow the one inside the
    // module.
    const std::string buildId = ReadelfBuildId(ModuleImagePath("Game.Core"));
    for (const PlantedSymbolFile& planted : PlantedSymbolFiles) {
        SCOPED_TRACE(planted.Name);
        // The record of calls outlives a case, so entries of the previous one would spoil the
        // comparison below.
        Calls().clear();
        TempFolder debug;
        TempFolder elsewhere;
        // The first two hex digits name the folder and the rest the file: a build-id starting with
        // abcd leads to the folder ab and a file starting with cd.
        const std::string path =
            debug.Path() + "/.build-id/" + buildId.substr(0, 2) + "/" + buildId.substr(2) + ".debug";
        const std::string other = elsewhere.Path() + "/other.debug";
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        planted.Plant(path, other);
        // Stays empty when the case made no other file, and the comparison at the end is then
        // skipped.
        const Bytes otherBefore = FileExists(other) ? ReadFile(other) : Bytes{};
        std::vector<std::string> warnings;
        {
            // Reading /dev/zero to its end never finishes, and a blocking open of a FIFO waits for
            // a writer. The watchdog covers only this block, where such a hang could occur.
            const testing_support::Watchdog watchdog(std::string("a load over ") + planted.Name, 30);
            platform::codeloader::SharedObjectLoader loader(
                {"", debug.Path(), [&](const std::string& text) { warnings.push_back(text); }});
            // Invoking a method shows that the module still loads and runs whatever was planted in
            // the symbol folder.
            loader.LoadFromImages(ModuleImage("Game.Core"), SymbolImage("Game.Core"))
                .FindType("Game.Core.CoreBoot")
                .FindMethod("Start")
                .Invoke();
        }

        EXPECT_EQ(Calls(), std::vector<std::string>{"Game.Core.CoreBoot.Start"});
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        // symlink_status looks at the path itself; status would follow a link and report its
        // regular target instead.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)))
            << "the planted thing is still under the build-id";
        EXPECT_EQ(ReadFile(path), SymbolImage("Game.Core"));
        if (!otherBefore.empty()) {
            EXPECT_EQ(ReadFile(other), otherBefore);
        }
        EXPECT_EQ(FilesBeside(path),
                  std::vector<std::string>{std::filesystem::path(path).filename().string()});
    }
}

}  // namespace
}  // namespace codeloader_test
