/*
 * Checks the engine's file system on real temporary folders: what its operations leave on disk,
 * what they refuse and how they report failures. Where a failure or a call count matters, the
 * operation goes through a FaultyFileSystem, and the outcome is then often read back through
 * RealFileSystem(), which the armed faults and the counts do not touch. Several tests are tables
 * of cases, each run in a loop under a SCOPED_TRACE that names it. The planted things, a FIFO,
 * links, a folder and an oversized file, are shared by the tests of reading, mapping, atomic
 * writing and appending.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/engine/FileSystem.h"
#include "tests/engine/FaultyFileSystem.h"
#include "tests/engine/TestEngine.h"
#include "tests/engine/Watchdog.h"

using namespace platform::engine;
using testing_support::FaultyFileSystem;
using testing_support::FileCall;
using testing_support::TemporaryFolder;
using testing_support::Watchdog;
using Bytes = std::vector<std::uint8_t>;

TEST(FileSystem, PatternsMatchWholeNamesWithStarAsAnyRun) {
    struct Case {
        const char* Name;
        const char* Pattern;
        bool Matches;
    };
    // The cases cover a star that matches nothing ("Game.Main_.bytes"), text left over before or
    // after the pattern, and several stars in order. "a.bytes.bytes" is the one that catches a
    // matcher without backtracking: the star has to take "a.bytes", not stop at the first
    // ".bytes".
    const Case cases[] = {
        {"Game.Main_abc.bytes", "Game.Main_*.bytes", true},
        {"Game.Main_.bytes", "Game.Main_*.bytes", true},
        {"Game.Core_abc.bytes", "Game.Main_*.bytes", false},
        {"Game.Main_abc.bytes.tmp", "Game.Main_*.bytes", false},
        {"metas_v1.bytes", "metas_*.bytes", true},
        {"xmetas_v1.bytes", "metas_*.bytes", false},
        {"a.bytes.bytes", "*.bytes", true},
        {"", "*", true},
        {"abc", "a*b*c", true},
        {"acb", "a*b*c", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesPattern(c.Name, c.Pattern), c.Matches) << c.Name << " ~ " << c.Pattern;
}

TEST(FileSystem, ListTakesOnlyMatchingFilesDirectlyInTheFolderInNameOrder) {
    TemporaryFolder folder;
    // Written with b before a, so the expected order cannot come from the order of creation.
    for (const char* name :
         {"Game.Main_b.bytes", "Game.Main_a.bytes", "Game.Core_a.bytes", "sub/Game.Main_c.bytes"})
        testing_support::WriteFile(folder.Path() / name, "x");
    // The folder's name matches the pattern, so it can be left out just for not being a file.
    std::filesystem::create_directories(folder.Path() / "Game.Main_dir.bytes");
    EXPECT_EQ(RealFileSystem().List(folder.Path(), "Game.Main_*.bytes"),
              (std::vector<std::string>{"Game.Main_a.bytes", "Game.Main_b.bytes"}));
}

TEST(FileSystem, AtomicWriteReplacesTheFileAndLeavesNoTemporaryBehind) {
    TemporaryFolder folder;
    const auto path = folder.Path() / "cache.bytes";
    // The second content is shorter than the first, so bytes left from the old file would show.
    const std::vector<std::uint8_t> first{1, 2, 3}, second{4, 5};
    RealFileSystem().WriteAtomically(path, first);
    RealFileSystem().WriteAtomically(path, second);
    EXPECT_EQ(RealFileSystem().ReadAll(path), second);
    // The pattern "*" would also list a temporary file that was left behind.
    EXPECT_EQ(RealFileSystem().List(folder.Path(), "*"), (std::vector<std::string>{"cache.bytes"}));
}

TEST(FileSystem, FailuresNameTheOperationAndThePath) {
    TemporaryFolder folder;
    try {
        RealFileSystem().ReadAll(folder.Path() / "missing.bytes");
        FAIL();
    } catch (const FileSystemError& e) {
        EXPECT_NE(std::string(e.what()).find("open '"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("missing.bytes': No such file or directory"), std::string::npos);
    }
    const std::vector<std::uint8_t> bytes{1};
    // An atomic write does not create the missing parent folder.
    EXPECT_THROW(RealFileSystem().WriteAtomically(folder.Path() / "no-folder" / "x", bytes), FileSystemError);
}

namespace {

// The two contents differ in length and in every byte, so a mixture cannot pass for either of
// them.
const Bytes OldBytes{1, 2, 3, 4};
const Bytes NewBytes{5, 6, 7, 8, 9, 10, 11, 12};

// The failure's text, or "no failure".
std::string WriteFailure(FileSystem& files, const std::filesystem::path& path, const Bytes& bytes) {
    // Turns the outcome into text, so that success and failure can be compared in one expression.
    // Exceptions of other types pass through and fail the test.
    try {
        files.WriteAtomically(path, bytes);
    } catch (const FileSystemError& error) {
        return error.what();
    }
    return "no failure";
}

}  // namespace

// A clean run first counts the calls of one atomic write; then the write is repeated once for each
// of them with that call failing, for two different errors.
TEST(FileSystem, AtomicWriteFailingAtAnyCallLeavesTheOldOrTheNewFileAndNoTemporary) {
    std::size_t events = 0;
    {
        TemporaryFolder folder;
        // The old file is written past the counting double, so that events holds just the calls of
        // the replacing write.
        RealFileSystem().WriteAtomically(folder.Path() / "cache.bytes", OldBytes);
        FaultyFileSystem files;
        files.WriteAtomically(folder.Path() / "cache.bytes", NewBytes);
        events = files.Events();
    }
    // Without any counted calls the sweep below would run zero times and pass.
    ASSERT_GT(events, 0u);
    for (const int error : {ENOSPC, EIO}) {
        for (std::size_t k = 1; k <= events; ++k) {
            SCOPED_TRACE("call " + std::to_string(k) + " fails with " + std::strerror(error));
            // Each round needs a fresh folder and a fresh double, so that call k is the same call
            // as in the clean run.
            TemporaryFolder folder;
            const auto path = folder.Path() / "cache.bytes";
            RealFileSystem().WriteAtomically(path, OldBytes);
            FaultyFileSystem files;
            // Fires once, so the cleanup calls that follow the failure are really made.
            files.FailNthEvent(k, error);

            const std::string failure = WriteFailure(files, path, NewBytes);

            EXPECT_TRUE(files.AllFaultsFired());
            // Faults count from 1 and the trace from 0, so call k is entry k - 1.
            const auto failed = files.Trace().at(k - 1);
            // Closing the folder after its fsync changes nothing on disk, so its failure is ignored.
            const bool ignored = failed.Kind == FileCall::Close && failed.Path == folder.Path().string();
            // Has to hold both ways: an ignored failure must not be reported, and any other must
            // be.
            EXPECT_EQ(failure == "no failure", ignored) << failure;
            if (!ignored) {
                EXPECT_NE(failure.find(std::strerror(error)), std::string::npos) << failure;
            }
            // A failure after the rename (syncing the folder) leaves the new file in place.
            const auto trace = files.Trace();
            // Looks at the calls before the k-th alone. If the failing call is the rename itself,
            // it is not in the range and the old file is expected; for k = 1 the range is empty.
            const bool renamed =
                std::ranges::any_of(trace.begin(), trace.begin() + (k - 1),
                                    [](const auto& event) { return event.Kind == FileCall::Rename; });
            EXPECT_EQ(RealFileSystem().ReadAll(path), renamed ? NewBytes : OldBytes);
            EXPECT_EQ(RealFileSystem().List(folder.Path(), "*"), std::vector<std::string>{"cache.bytes"});
            // The descriptors opened before the failure must have been closed on the error path as
            // well.
            EXPECT_EQ(files.OpenDescriptors(), 0u);
        }
    }
}

TEST(FileSystem, AFailedCallIsNamedWithThePathItWasAbout) {
    struct Case {
        FileCall Kind;
        std::string Expected;  // the failure's text up to the path's end
    };
    // All cases share this folder, which works because each failed write has to leave it empty, as
    // the loop checks at its end.
    TemporaryFolder folder;
    const std::string path = (folder.Path() / "cache.bytes").string();
    // Up to the rename the failure names the temporary file, the final path followed by the
    // marker; the rename's failure names the final path. The marker goes in through data() because
    // a string cannot be joined to a string_view with +.
    const Case cases[] = {
        {FileCall::Open, "create '" + path + TemporaryMarker.data()},
        {FileCall::Write, "write '" + path + TemporaryMarker.data()},
        {FileCall::Sync, "fsync '" + path + TemporaryMarker.data()},
        {FileCall::Close, "close '" + path + TemporaryMarker.data()},
        {FileCall::Rename, "rename '" + path + "': Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(testing_support::ToString(c.Kind)));
        FaultyFileSystem files;
        // The first call of its kind belongs to the temporary file; the folder is opened, synced
        // and closed later.
        files.FailNth(c.Kind, 1, EIO);
        const std::string failure = WriteFailure(files, path, NewBytes);

        EXPECT_TRUE(failure.starts_with(c.Expected)) << failure;
        EXPECT_FALSE(RealFileSystem().Exists(path));
        EXPECT_EQ(RealFileSystem().List(folder.Path(), "*"), std::vector<std::string>{});
    }
}

TEST(FileSystem, ATornWriteNeverReachesTheFinalName) {
    TemporaryFolder folder;
    const auto path = folder.Path() / "cache.bytes";
    RealFileSystem().WriteAtomically(path, OldBytes);
    FaultyFileSystem files;
    // The first write puts 3 of the 8 bytes into the temporary file and then reports a full disk,
    // so the torn content must stay there and be cleaned up.
    files.TearNthWrite(1, 3, ENOSPC);

    EXPECT_TRUE(WriteFailure(files, path, NewBytes).ends_with("': No space left on device"));
    EXPECT_EQ(RealFileSystem().ReadAll(path), OldBytes);
    EXPECT_EQ(RealFileSystem().List(folder.Path(), "*"), std::vector<std::string>{"cache.bytes"});
}

// Short writes and EINTR are not failures: the write has to go on with the rest, and the
// interrupted call has to be made again.
TEST(FileSystem, ShortAndInterruptedCallsStillCarryEveryByte) {
    TemporaryFolder folder;
    const auto path = folder.Path() / "cache.bytes";
    FaultyFileSystem files;
    files.LimitWrites(3);
    // Write 1 takes 3 bytes, write 2 is interrupted before it takes any, write 3 takes 3 and write
    // 4 the last 2.
    files.FailNth(FileCall::Write, 2, EINTR);
    files.FailNth(FileCall::Read, 1, EINTR);

    files.WriteAtomically(path, NewBytes);

    EXPECT_EQ(files.ReadAll(path), NewBytes);
    EXPECT_EQ(files.Count(FileCall::Write), 4u);  // 3 + 3 + 2 bytes, and the interrupted one
    EXPECT_TRUE(files.AllFaultsFired());
}

TEST(FileSystem, ADiskThatStaysBrokenFailsEveryLaterCallOnItsPaths) {
    TemporaryFolder folder;
    const auto path = folder.Path() / "cache.bytes";
    RealFileSystem().WriteAtomically(path, OldBytes);
    FaultyFileSystem files;
    // The first Exists() makes matching call 1 and succeeds; the first call of ReadAll() is number
    // 2, and from there on everything under the folder fails.
    files.FailFromNthEvent(2, EIO, folder.Path().string());

    EXPECT_TRUE(files.Exists(path));
    EXPECT_THROW(files.ReadAll(path), FileSystemError);
    EXPECT_NE(WriteFailure(files, path, NewBytes), "no failure");
    // A stat that fails with an error is answered as "not there" instead of being thrown.
    EXPECT_FALSE(files.Exists(path)) << "its stat fails too";
    // The path "/" does not contain the folder's path, so the lasting fault does not match it.
    EXPECT_TRUE(files.Exists("/")) << "calls on other paths are made";
    EXPECT_EQ(RealFileSystem().ReadAll(path), OldBytes);
}

TEST(FileSystem, WritesPastTheSpaceQuotaFailAsOnAFullDisk) {
    TemporaryFolder folder;
    const auto path = folder.Path() / "cache.bytes";
    FaultyFileSystem files;
    // Room for 9 bytes: the first file takes 8, the second gets 1 byte into its temporary file,
    // and its next write finds no space.
    files.LimitSpace(NewBytes.size() + 1);

    files.WriteAtomically(path, NewBytes);
    EXPECT_TRUE(
        WriteFailure(files, folder.Path() / "more.bytes", NewBytes).ends_with("No space left on device"));

    EXPECT_EQ(RealFileSystem().ReadAll(path), NewBytes);
    // The partly written temporary of the second file must have been deleted, although the disk is
    // full.
    EXPECT_EQ(RealFileSystem().List(folder.Path(), "*"), std::vector<std::string>{"cache.bytes"});
}

TEST(FileSystem, TemporaryFilesAreNamedSoThatAPatternFindsTheirLeftovers) {
    TemporaryFolder folder;
    const auto path = folder.Path() / "Game.Main_a.bytes";
    FaultyFileSystem files;
    // Two writes whose rename and cleanup both fail leave two temporary files behind.
    for (std::size_t n = 1; n <= 2; ++n) {
        // The calls of both rounds are counted together, so round 2 has to name the second rename
        // and the second unlink. Arming counts the earlier ones, which puts the new fault one call
        // away from firing.
        files.FailNth(FileCall::Rename, n, EIO);
        files.FailNth(FileCall::Unlink, n, EIO);
        EXPECT_NE(WriteFailure(files, path, NewBytes), "no failure");
    }

    // Adding the marker and a star to a cache file pattern finds the temporary files of those
    // cache files.
    const auto leftovers =
        files.List(folder.Path(), std::string("Game.Main_*.bytes") + TemporaryMarker.data() + "*");

    ASSERT_EQ(leftovers.size(), 2u);
    // The marker is followed by the process id and an underscore; what comes after must differ,
    // since both leftovers exist side by side.
    const std::string prefix =
        "Game.Main_a.bytes" + std::string(TemporaryMarker) + std::to_string(::getpid()) + "_";
    for (const auto& name : leftovers) EXPECT_TRUE(name.starts_with(prefix)) << name;
    // The plain pattern must not find them, or a half-finished file could be taken for a cache
    // file.
    EXPECT_TRUE(files.List(folder.Path(), "Game.Main_*.bytes").empty());
}

TEST(FileSystem, CreateDirectoriesMakesTheMissingParentsAndAcceptsAnExistingFolder) {
    TemporaryFolder folder;
    const auto nested = folder.Path() / "a" / "b" / "c";
    FaultyFileSystem files;

    files.CreateDirectories(nested);
    // The second call meets folders that all exist already and must not fail.
    files.CreateDirectories(nested);

    EXPECT_TRUE(std::filesystem::is_directory(nested));
    testing_support::WriteFile(folder.Path() / "file", "x");
    try {
        files.CreateDirectories(folder.Path() / "file");
        FAIL();
    } catch (const FileSystemError& e) {
        // A plain file in the folder's place is reported as ENOTDIR, so the existing name is not
        // mistaken for an existing folder.
        EXPECT_EQ(e.ErrorNumber(), ENOTDIR);
    }
}

TEST(FileSystem, FailedCallsOfTheOtherOperationsThrowWithTheirReason) {
    struct Case {
        const char* Name;
        FileCall Kind;
        // Gets the temporary folder, not a file in it, because listing and creating work on the
        // folder itself.
        std::function<void(FileSystem&, const std::filesystem::path&)> Operation;
    };
    // Reading and mapping each have their own fstat case, since the failure comes when a
    // descriptor is already open and has to be closed again.
    const Case cases[] = {
        {"read", FileCall::Read, [](FileSystem& f, const auto& folder) { f.ReadAll(folder / "file"); }},
        {"fstat of read", FileCall::FileStatus,
         [](FileSystem& f, const auto& folder) { f.ReadAll(folder / "file"); }},
        {"map", FileCall::Map, [](FileSystem& f, const auto& folder) { f.MapReadOnly(folder / "file"); }},
        {"fstat of map", FileCall::FileStatus,
         [](FileSystem& f, const auto& folder) { f.MapReadOnly(folder / "file"); }},
        {"list", FileCall::List, [](FileSystem& f, const auto& folder) { f.List(folder, "*"); }},
        {"delete", FileCall::Unlink, [](FileSystem& f, const auto& folder) { f.Delete(folder / "file"); }},
        {"create folder", FileCall::MakeDirectory,
         [](FileSystem& f, const auto& folder) { f.CreateDirectories(folder / "new"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TemporaryFolder folder;
        // The file has to exist, or the operations would fail before they reach the call under
        // test.
        testing_support::WriteFile(folder.Path() / "file", "x");
        FaultyFileSystem files;
        files.FailNth(c.Kind, 1, EIO);
        try {
            c.Operation(files, folder.Path());
            // ADD_FAILURE lets the function go on, so the checks for leaks below and the remaining
            // cases still run.
            ADD_FAILURE() << "no failure";
        } catch (const FileSystemError& e) {
            EXPECT_EQ(e.ErrorNumber(), EIO);
        }
        EXPECT_EQ(files.OpenDescriptors(), 0u);
        EXPECT_EQ(files.OpenMappings(), 0u);
    }
}

namespace {

// Something another process of the same user can put under a cache file's name.
struct PlantedThing {
    const char* Name;
    // The second path is an ordinary file that a planted link can point to; the other things
    // ignore it.
    std::function<void(const std::filesystem::path& path, const std::filesystem::path& other)> Plant;
    std::string Failure;  // what the failure of ReadAll says after the path
    int Error;
    // A rename can put a file in the place of a FIFO, a link or another file, but not of a folder.
    bool Replaceable;  // by an atomic write's rename (a folder is not)
};

// Returns void because the ASSERT macros leave their function by a plain return. The mode lets the
// owner read and write, so a refusal cannot come from missing permission.
void MakeFifo(const std::filesystem::path& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
}

// Each of these would trip a plain open and read: a FIFO can block until a writer comes, /dev/zero
// has no end, a link leads to a file nobody asked for, and the oversized file would fill memory.
const PlantedThing PlantedThings[] = {
    {"a FIFO without a writer", [](const auto& path, const auto&) { MakeFifo(path); },
     "not a regular file (a FIFO)", EINVAL, true},
    {"a symbolic link to /dev/zero",
     [](const auto& path, const auto&) { std::filesystem::create_symlink("/dev/zero", path); },
     "a symbolic link, which is not followed", ELOOP, true},
    {"a symbolic link to another file",
     [](const auto& path, const auto& other) { std::filesystem::create_symlink(other, path); },
     "a symbolic link, which is not followed", ELOOP, true},
    {"a folder", [](const auto& path, const auto&) { std::filesystem::create_directory(path); },
     "not a regular file (a folder)", EINVAL, false},
    {"a file over the default limit",
     [](const auto& path, const auto&) {
         // resize_file needs an existing file, so an empty one is made first.
         testing_support::WriteFile(path, "");
         std::filesystem::resize_file(path, DefaultReadLimit + 1);  // sparse: costs no disk
     },
     "larger than " + std::to_string(DefaultReadLimit) + " bytes", EFBIG, true},
};

}  // namespace

// Reading and mapping a cache file refuse the same things with the same failure, and touch
// nothing of what they refuse.
TEST(FileSystem, ReadAllAndMapReadOnlyRefuseAnythingPlantedUnderAFileNameAtOnceAndNeverBlock) {
    struct Access {
        const char* Name;
        std::function<void(FaultyFileSystem&, const std::filesystem::path&)> Run;
        // The call that would take the content; it must not be made for something that is refused.
        FileCall Touches;
    };
    const Access accesses[] = {
        {"ReadAll", [](FaultyFileSystem& files, const auto& path) { files.ReadAll(path); }, FileCall::Read},
        {"MapReadOnly", [](FaultyFileSystem& files, const auto& path) { files.MapReadOnly(path); },
         FileCall::Map},
    };
    for (const Access& access : accesses) {
        for (const PlantedThing& planted : PlantedThings) {
            SCOPED_TRACE(std::string(access.Name) + " of " + planted.Name);
            TemporaryFolder folder;
            const auto path = folder.Path() / "Game.Core_0123456789abcdef0123456789abcdef.bytes";
            const auto other = folder.Path() / "other.bytes";
            testing_support::WriteFile(other, "the other file");
            planted.Plant(path, other);
            FaultyFileSystem files;
            // Opening a FIFO for reading can wait for a writer without end, so the access runs
            // while a watchdog is in place.
            const Watchdog watchdog(std::string(access.Name) + " of " + planted.Name, 30);
            try {
                access.Run(files, path);
                ADD_FAILURE() << "done without a failure";
            } catch (const FileSystemError& e) {
                // The start of the message, the name of the operation, is left open; from the path
                // on it has to be the same for both kinds of access.
                EXPECT_TRUE(std::string(e.what()).ends_with("'" + path.string() + "': " + planted.Failure))
                    << e.what();
                EXPECT_EQ(e.ErrorNumber(), planted.Error);
            }
            EXPECT_EQ(files.OpenDescriptors(), 0u);
            EXPECT_EQ(files.Count(access.Touches), 0u) << "nothing is read or mapped of what is refused";
        }
    }
}

TEST(FileSystem, AMappedFileHoldsItsBytesWithoutAnOpenDescriptorUntilTheMappingEnds) {
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
        // 0 for the empty file, because mmap rejects a length of zero.
        std::size_t Maps;  // calls to the system's map
    };
    // 12305 bytes: three whole pages of 4096 and 17 bytes of a fourth, so both whole and partly
    // filled pages are covered.
    std::vector<std::uint8_t> large(3 * 4096 + 17);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7);
    const Case cases[] = {
        {"a short file", NewBytes, 1}, {"a file of several pages", large, 1}, {"an empty file", {}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TemporaryFolder folder;
        const auto path = folder.Path() / "cache.bytes";
        RealFileSystem().WriteAtomically(path, c.Bytes);
        FaultyFileSystem files;
        {
            // The inner block ends the mapping, so that the check for open mappings after it sees
            // the unmap.
            FileMapping mapping = files.MapReadOnly(path);
            EXPECT_TRUE(std::ranges::equal(mapping.Bytes(), c.Bytes));
            // The descriptor is already closed while the mapping still stands; the mapping keeps
            // the file's content reachable by itself.
            EXPECT_EQ(files.OpenDescriptors(), 0u);
            EXPECT_EQ(files.OpenMappings(), c.Maps);
            // Replacing the file, as every writer of the cache does, leaves the mapped bytes as they were.
            RealFileSystem().WriteAtomically(path, OldBytes);
            // The new file arrives by rename under the same name, so the mapping still refers to
            // the old one.
            EXPECT_TRUE(std::ranges::equal(mapping.Bytes(), c.Bytes));
            // Pages let go of are read again from the file that was mapped, not the one now there.
            mapping.DropBefore(mapping.Bytes().size());
            EXPECT_TRUE(std::ranges::equal(mapping.Bytes(), c.Bytes));
            // The 8-byte and the empty file have no whole page to let go of and make no call; the
            // file of several pages makes one.
            EXPECT_EQ(files.Count(FileCall::DropPages), c.Bytes.size() >= 4096 ? 1u : 0u)
                << "only whole pages are let go of";
        }
        EXPECT_EQ(files.Count(FileCall::Map), c.Maps);
        EXPECT_EQ(files.OpenMappings(), 0u);
        // By now the path holds the 4 bytes of OldBytes in every case, so a limit of 3 has to
        // refuse it.
        EXPECT_THROW(files.MapReadOnly(path, OldBytes.size() - 1), FileSystemError);
    }
}

TEST(FileSystem, ReadAllTakesAFileUpToTheLimitItIsGivenAndNotOneByteMore) {
    TemporaryFolder folder;
    const auto path = folder.Path() / "cache.bytes";
    RealFileSystem().WriteAtomically(path, NewBytes);

    // The limit is inclusive: 8 bytes pass with a limit of 8 and are refused with 7.
    EXPECT_EQ(RealFileSystem().ReadAll(path, NewBytes.size()), NewBytes);
    EXPECT_THROW(RealFileSystem().ReadAll(path, NewBytes.size() - 1), FileSystemError);
}

// A file of the process's status is regular but says it is empty and then yields its text: it
// stands for a file that grows while it is read, so the limit holds for what is read, not for
// what the fstat said.
TEST(FileSystem, AFileThatGrowsWhileItIsReadStopsAtTheLimit) {
    const std::filesystem::path growing = "/proc/self/status";
    const std::size_t size = RealFileSystem().ReadAll(growing).size();
    // The file must be longer than the limit used below, or that read would rightly succeed.
    ASSERT_GT(size, 16u);

    try {
        RealFileSystem().ReadAll(growing, 16);
        ADD_FAILURE() << "read without a failure";
    } catch (const FileSystemError& e) {
        // The message starts with "read", so the refusal comes from reading and not from the size
        // check after opening.
        EXPECT_EQ(std::string(e.what()), "read '/proc/self/status': larger than 16 bytes");
        EXPECT_EQ(e.ErrorNumber(), EFBIG);
    }
}

TEST(FileSystem, AtomicWriteReplacesAPlantedLinkOrFifoAndNeverWritesThroughIt) {
    for (const PlantedThing& planted : PlantedThings) {
        // The folder is skipped because the final rename cannot replace it with a file.
        if (!planted.Replaceable) continue;
        SCOPED_TRACE(planted.Name);
        TemporaryFolder folder;
        const auto path = folder.Path() / "cache.bytes";
        const auto other = folder.Path() / "other.bytes";
        // Holds the old bytes, so a write that followed the planted link would show up here as the
        // new ones.
        RealFileSystem().WriteAtomically(other, OldBytes);
        planted.Plant(path, other);
        // Opening a FIFO for writing can also block, here until a reader comes.
        const Watchdog watchdog(std::string("WriteAtomically over ") + planted.Name, 30);

        RealFileSystem().WriteAtomically(path, NewBytes);

        // ReadAll refuses links and FIFOs, so getting the bytes back also shows that a regular
        // file now stands in their place.
        EXPECT_EQ(RealFileSystem().ReadAll(path), NewBytes);
        EXPECT_EQ(RealFileSystem().ReadAll(other), OldBytes);
    }
}

TEST(FileSystem, AnAppendingFileContinuesWhatItHeldAndIsHeldByOneOpenerAtATime) {
    TemporaryFolder folder;
    const auto path = folder.Path() / "Game.Core_d.partial.bytes";
    testing_support::WriteFile(path, "abc");
    FaultyFileSystem files;
    // Tries a second open while the first opener still holds the file; the lock must refuse it at
    // once with EWOULDBLOCK instead of waiting.
    auto expectHeld = [&] {
        try {
            files.OpenToAppend(path, 100);
            ADD_FAILURE() << "a second opener got the file";
        } catch (const FileSystemError& e) {
            EXPECT_EQ(e.ErrorNumber(), EWOULDBLOCK) << e.what();
        }
    };
    {
        auto file = files.OpenToAppend(path, 100);
        // What the file held before is handed over by the opener, and new bytes go after it.
        EXPECT_EQ(file->TakeKept(), (Bytes{'a', 'b', 'c'}));
        file->Append(Bytes{'d', 'e'});
        expectHeld();
        // The lock keeps out other appenders, not readers, so the content can be read while the
        // file is held.
        EXPECT_EQ(RealFileSystem().ReadAll(path), (Bytes{'a', 'b', 'c', 'd', 'e'}));
        file->Empty();
        // After emptying, writing starts again at the beginning, so the file ends up as "xy"
        // without a gap; the lock must have survived this too.
        file->Append(Bytes{'x', 'y'});
        expectHeld();
        file->Sync();
        file->Close();
    }
    EXPECT_EQ(RealFileSystem().ReadAll(path), (Bytes{'x', 'y'}));
    // Longer than the opener takes: emptied, nothing kept.
    EXPECT_TRUE(files.OpenToAppend(path, 1)->TakeKept().empty());
    // The 2 bytes it held exceed the limit of 1, so opening alone has emptied the file.
    EXPECT_TRUE(RealFileSystem().ReadAll(path).empty());
    // The opener in the check above was a temporary, so its descriptor was released at the end of
    // that statement.
    EXPECT_EQ(files.OpenDescriptors(), 0u);

    const auto cache = folder.Path() / "Game.Core_d.bytes";
    // Taken as a baseline, because the Sync() of the appending file has been counted already.
    const std::size_t syncs = files.Count(FileCall::Sync);
    files.RenameDurably(path, cache);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::exists(cache));
    EXPECT_EQ(files.Count(FileCall::Sync), syncs + 1) << "the folder, once";
}

// The download's partial file and the launch log are both opened where anything may have been
// planted under their names.
TEST(FileSystem, AnAppendingFileRefusesAnythingPlantedUnderItsNameAtOnce) {
    struct Opener {
        const char* Name;
        std::function<void(FaultyFileSystem&, const std::filesystem::path&)> Open;
    };
    const Opener openers[] = {
        {"OpenToAppend", [](FaultyFileSystem& files, const auto& path) { files.OpenToAppend(path, 100); }},
        {"OpenAppendOnly", [](FaultyFileSystem& files, const auto& path) { files.OpenAppendOnly(path); }},
    };
    for (const Opener& opener : openers) {
        for (const PlantedThing& planted : PlantedThings) {
            // Left out because size is no reason for refusal here: OpenToAppend empties a file
            // that is too long, and OpenAppendOnly takes no limit.
            if (std::string_view(planted.Name) == "a file over the default limit") continue;
            SCOPED_TRACE(std::string(opener.Name) + " of " + planted.Name);
            TemporaryFolder folder;
            const auto path = folder.Path() / "Game.Core_d.partial.bytes";
            const auto other = folder.Path() / "other.bytes";
            testing_support::WriteFile(other, "the other file");
            planted.Plant(path, other);
            FaultyFileSystem files;
            const Watchdog watchdog(std::string(opener.Name) + " of " + planted.Name, 30);
            // The result of the open is thrown away, since the call itself has to throw.
            EXPECT_THROW(opener.Open(files, path), FileSystemError);
            EXPECT_EQ(files.OpenDescriptors(), 0u);
            EXPECT_EQ(files.Count(FileCall::Write), 0u);
            // Reached through the planted link, this file would have been opened in place of the
            // named one; its size shows that nothing was added or cut.
            EXPECT_EQ(RealFileSystem().ReadAll(other).size(), std::string_view("the other file").size());
        }
    }
}

// Unlike OpenToAppend, this opener does not shut others out: two handles are open on one file, and
// each append has to land at the current end.
TEST(FileSystem, AnAppendOnlyFileAddsAfterWhatEveryOpenerWrote) {
    TemporaryFolder folder;
    const auto path = folder.Path() / "log.txt";
    testing_support::WriteFile(path, "kept\n");
    auto first = RealFileSystem().OpenAppendOnly(path);
    auto second = RealFileSystem().OpenAppendOnly(path);
    // A view of the text without a copy; the literals passed in outlive the calls.
    const auto bytes = [](std::string_view text) {
        return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };

    first->Append(bytes("one\n"));
    // Both handles were opened when the file held 5 bytes. If each kept its own position, "two"
    // would overwrite "one" here.
    second->Append(bytes("two\n"));
    first->Append(bytes("three\n"));

    const auto all = RealFileSystem().ReadAll(path);
    EXPECT_EQ(std::string(all.begin(), all.end()), "kept\none\ntwo\nthree\n");
}
