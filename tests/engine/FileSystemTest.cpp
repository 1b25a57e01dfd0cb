#include <gtest/gtest.h>

#include "platform/engine/FileSystem.h"
#include "tests/engine/TestEngine.h"

using namespace platform::engine;
using testing_support::TemporaryFolder;

TEST(FileSystem, PatternsMatchWholeNamesWithStarAsAnyRun) {
    struct Case {
        const char* Name;
        const char* Pattern;
        bool Matches;
    };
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
    for (const auto& c : cases) EXPECT_EQ(MatchesPattern(c.Name, c.Pattern), c.Matches) << c.Name << " ~ " << c.Pattern;
}

TEST(FileSystem, ListTakesOnlyMatchingFilesDirectlyInTheFolderInNameOrder) {
    TemporaryFolder folder;
    for (const char* name : {"Game.Main_b.bytes", "Game.Main_a.bytes", "Game.Core_a.bytes", "sub/Game.Main_c.bytes"})
        testing_support::WriteFile(folder.Path() / name, "x");
    std::filesystem::create_directories(folder.Path() / "Game.Main_dir.bytes");
    EXPECT_EQ(RealFileSystem().List(folder.Path(), "Game.Main_*.bytes"),
              (std::vector<std::string>{"Game.Main_a.bytes", "Game.Main_b.bytes"}));
}

TEST(FileSystem, AtomicWriteReplacesTheFileAndLeavesNoTemporaryBehind) {
    TemporaryFolder folder;
    const auto path = folder.Path() / "cache.bytes";
    const std::vector<std::uint8_t> first{1, 2, 3}, second{4, 5};
    RealFileSystem().WriteAtomically(path, first);
    RealFileSystem().WriteAtomically(path, second);
    EXPECT_EQ(RealFileSystem().ReadAll(path), second);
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
    EXPECT_THROW(RealFileSystem().WriteAtomically(folder.Path() / "no-folder" / "x", bytes), FileSystemError);
}
