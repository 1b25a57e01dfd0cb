/*
 * Checks that request paths map to plain files inside a content folder and to nothing else. The
 * fixture lays out one real file, a secret beside the folder, and two links, one leading out and
 * one staying in; the tests resolve paths against that tree.
 */
#include "tools/launcher-devserver/ContentFolder.h"

#include <gtest/gtest.h>

#include "tests/engine/TestEngine.h"

namespace {

using testing_support::TemporaryFolder;
using testing_support::WriteFile;
using tools::devserver::ContentFolder;

class ContentFolderTest : public ::testing::Test {
protected:
    ContentFolderTest() {
        WriteFile(Root() / "assemblies" / "asm_Game.Core_abc.bytes", "core");
        WriteFile(_folder.Path() / "secret.txt", "secret");
        // This link has an innocent path but a target outside the root, so checking the path text
        // alone would not catch it.
        std::filesystem::create_symlink(_folder.Path() / "secret.txt",
                                        Root() / "assemblies" / "link-out.bytes");
        std::filesystem::create_symlink(Root() / "assemblies" / "asm_Game.Core_abc.bytes",
                                        Root() / "link-in.bytes");
    }
    std::filesystem::path Root() const { return _folder.Path() / "content"; }

    TemporaryFolder _folder;
};

TEST_F(ContentFolderTest, FileInsideResolvesToItsRealPath) {
    ContentFolder content(Root());
    auto file = content.Resolve("/assemblies/asm_Game.Core_abc.bytes");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(*file, std::filesystem::canonical(Root() / "assemblies" / "asm_Game.Core_abc.bytes"));
}

TEST_F(ContentFolderTest, LinkThatStaysInsideResolves) {
    EXPECT_TRUE(ContentFolder(Root()).Resolve("/link-in.bytes").has_value());
}

TEST_F(ContentFolderTest, PathsThatLeaveOrAreNotPlainFilesAreRefused) {
    ContentFolder content(Root());
    // Dot segments, doubled slashes and backslashes are refused even where the file would exist,
    // as in "/assemblies/./". Folders, missing files and paths without a leading slash give no
    // result either.
    for (const char* path : {
             "/../secret.txt",
             "/assemblies/../../secret.txt",
             "/assemblies/./asm_Game.Core_abc.bytes",
             "/assemblies//asm_Game.Core_abc.bytes",
             "/assemblies\\..\\..\\secret.txt",
             "/assemblies/link-out.bytes",
             "/assemblies",
             "/assemblies/",
             "/",
             "",
             "assemblies/asm_Game.Core_abc.bytes",
             "/assemblies/missing.bytes",
         }) {
        EXPECT_FALSE(content.Resolve(path).has_value()) << path;
    }
}

TEST_F(ContentFolderTest, PathWithNulIsRefused) {
    using namespace std::string_view_literals;
    // The sv literal keeps the embedded NUL and the text after it; a plain C string would end at
    // ".bytes" and name the existing file.
    EXPECT_FALSE(ContentFolder(Root()).Resolve("/assemblies/asm_Game.Core_abc.bytes\0.txt"sv).has_value());
}

}  // namespace
