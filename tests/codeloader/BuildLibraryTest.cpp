#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <link.h>

#include <filesystem>
#include <string>

#include "platform/codeloader/BuildLibrary.h"
#include "tests/engine/TestEngine.h"

namespace {

namespace fs = std::filesystem;
using platform::codeloader::FolderOfObject;
using platform::codeloader::OpenBuildLibrary;
using platform::codeloader::ProgramFolder;
using testing::HasSubstr;

// A library the dynamic loader cannot find by name (no run path names its folder) is opened from
// the folders given, in order, and nowhere else; the reason of a failure names the bare name, as
// the caller asked for it.
TEST(BuildLibrary, ALibraryOffTheSearchPathOpensOnlyFromTheFoldersGiven) {
    testing_support::TemporaryFolder folder;
    const std::string name = "libbuild-library-probe.so";
    fs::copy_file(fs::path(CODELOADER_TEST_MODULES) / "NoTable.so", folder.Path() / name);

    std::string reason;
    EXPECT_EQ(OpenBuildLibrary(name.c_str(), RTLD_NOW | RTLD_LOCAL, {(folder.Path() / "elsewhere").string()},
                               reason),
              nullptr);
    EXPECT_THAT(reason, HasSubstr(name + ": cannot open shared object file"));

    reason.clear();
    void* library =
        OpenBuildLibrary(name.c_str(), RTLD_NOW | RTLD_LOCAL,
                         {"", (folder.Path() / "elsewhere").string(), folder.Path().string()}, reason);
    ASSERT_NE(library, nullptr);
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(library, RTLD_DI_LINKMAP, &map), 0);
    EXPECT_EQ(FolderOfObject(map->l_ld), folder.Path().string());
    dlclose(library);
}

TEST(BuildLibrary, TheProgramFolderIsTheRunningProgramsOwn) {
    EXPECT_EQ(ProgramFolder(), fs::canonical("/proc/self/exe").parent_path().string());
}

}  // namespace
