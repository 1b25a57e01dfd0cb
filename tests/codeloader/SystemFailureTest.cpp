// The code loader under failing system calls, injected through its seam into otherwise real runs.
#include <errno.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "platform/codeloader/CodeLoaderErrors.h"
#include "platform/codeloader/SharedObjectLoader.h"
#include "platform/codeloader/SystemCalls.h"
#include "tests/codeloader/TestFiles.h"
#include "tests/codeloader/TestHost.h"

namespace codeloader_test {
namespace {

using platform::codeloader::CodeLoaderError;
using platform::codeloader::InvalidModuleError;
using platform::codeloader::SharedObjectLoader;
using platform::codeloader::SystemCalls;

// Real calls, with the faults a test switches on, and a count of what is left open.
class InjectedCalls : public SystemCalls {
public:
    std::optional<int> MemoryFileError;
    std::optional<int> TemporaryWriteError;  // fails writes to the symbol image's temporary file
    std::optional<int> FsyncError;
    std::optional<std::string> DlOpenError;
    std::size_t WriteLimit = 0;    // at most this many bytes per write; 0 for no limit
    bool InterruptWrites = false;  // every other write fails with EINTR first

    std::set<int> OpenFiles;
    int OpenLibraries = 0;
    int TemporaryFilesOpened = 0;

    int MemoryFileCreate(const char* name, unsigned flags) override {
        if (MemoryFileError) return Fail(*MemoryFileError);
        return Track(SystemCalls::MemoryFileCreate(name, flags), false);
    }
    int Open(const char* path, int flags, mode_t mode) override {
        const bool temporary = std::string(path).ends_with(".partial");
        TemporaryFilesOpened += temporary ? 1 : 0;
        return Track(SystemCalls::Open(path, flags, mode), temporary);
    }
    ssize_t Write(int fd, const void* data, size_t size) override {
        if (InterruptWrites && (_interrupt = !_interrupt)) return Fail(EINTR);
        if (TemporaryWriteError && _temporary.contains(fd)) return Fail(*TemporaryWriteError);
        return SystemCalls::Write(fd, data, WriteLimit != 0 ? std::min(size, WriteLimit) : size);
    }
    int Fsync(int fd) override { return FsyncError ? Fail(*FsyncError) : SystemCalls::Fsync(fd); }
    int Close(int fd) override {
        OpenFiles.erase(fd);
        _temporary.erase(fd);
        return SystemCalls::Close(fd);
    }
    void* DlOpen(const char* path, int flags) override {
        if (DlOpenError) return nullptr;
        void* library = SystemCalls::DlOpen(path, flags);
        OpenLibraries += library != nullptr ? 1 : 0;
        return library;
    }
    int DlClose(void* handle) override {
        --OpenLibraries;
        return SystemCalls::DlClose(handle);
    }
    std::string DlError() override { return DlOpenError ? *DlOpenError : SystemCalls::DlError(); }

private:
    static int Fail(int error) {
        errno = error;
        return -1;
    }
    int Track(int fd, bool temporary) {
        if (fd >= 0) OpenFiles.insert(fd);
        if (fd >= 0 && temporary) _temporary.insert(fd);
        return fd;
    }

    std::set<int> _temporary;
    bool _interrupt = false;
};

class FailingSystem : public testing::Test {
protected:
    void SetUp() override { Calls().clear(); }

    SharedObjectLoader MakeLoader() { return SharedObjectLoader({"", _debug.Path()}, _calls); }

    std::string LoadFailure(SharedObjectLoader& loader) {
        try {
            loader.LoadFromImages(ModuleImage("Game.Core"), SymbolImage("Game.Core"));
        } catch (const CodeLoaderError& error) {
            EXPECT_EQ(loader.FindLoaded("Game.Core"), nullptr);
            return error.what();
        }
        return "no failure";
    }

    std::string KeptSymbolPath() {
        const std::string id = ReadelfBuildId(ModuleImagePath("Game.Core"));
        return _debug.Path() + "/.build-id/" + id.substr(0, 2) + "/" + id.substr(2) + ".debug";
    }

    TempFolder _debug;
    InjectedCalls _calls;
};

TEST_F(FailingSystem, ShortAndInterruptedWritesStillCarryTheWholeImage) {
    _calls.WriteLimit = 4096;
    _calls.InterruptWrites = true;
    {
        SharedObjectLoader loader = MakeLoader();
        loader.LoadFromImages(ModuleImage("Game.Core"), SymbolImage("Game.Core"));
        loader.LoadFromImages(ModuleImage("Game.Main"), SymbolImage("Game.Main"))
            .FindType("Game.Main.GameMain")
            .FindMethod("StartGame")
            .Invoke();
        EXPECT_EQ(ReadFile(KeptSymbolPath()), SymbolImage("Game.Core"));
    }
    EXPECT_EQ(Calls(), std::vector<std::string>{"Game.Main.GameMain.StartGame core=42"});
    EXPECT_TRUE(_calls.OpenFiles.empty());
    EXPECT_EQ(_calls.OpenLibraries, 0);
}

TEST_F(FailingSystem, NoMemoryFileNamesTheReason) {
    _calls.MemoryFileError = EMFILE;
    SharedObjectLoader loader = MakeLoader();

    const std::string text = LoadFailure(loader);

    EXPECT_EQ(text.rfind("could not create a memory file for module image ", 0), 0u) << text;
    EXPECT_NE(text.find(": Too many open files"), std::string::npos) << text;
}

TEST_F(FailingSystem, FullDiskLeavesNoSymbolFileAndLoadsNothing) {
    _calls.TemporaryWriteError = ENOSPC;
    SharedObjectLoader loader = MakeLoader();

    EXPECT_EQ(LoadFailure(loader),
              "could not keep symbol image '" + KeptSymbolPath() + "': writing: No space left on device");
    EXPECT_FALSE(FileExists(KeptSymbolPath()));
    EXPECT_FALSE(FileExists(KeptSymbolPath() + ".partial"));
    EXPECT_TRUE(_calls.OpenFiles.empty());
    EXPECT_EQ(_calls.OpenLibraries, 0);
}

TEST_F(FailingSystem, SymbolFileWhoseSyncFailedIsNotTrustedLater) {
    _calls.FsyncError = EIO;
    {
        SharedObjectLoader loader = MakeLoader();
        EXPECT_EQ(LoadFailure(loader),
                  "could not keep symbol image '" + KeptSymbolPath() + "': syncing: Input/output error");
    }
    EXPECT_FALSE(FileExists(KeptSymbolPath()));

    _calls.FsyncError.reset();
    SharedObjectLoader loader = MakeLoader();
    loader.LoadFromImages(ModuleImage("Game.Core"), SymbolImage("Game.Core"));
    EXPECT_EQ(ReadFile(KeptSymbolPath()), SymbolImage("Game.Core"));
}

TEST_F(FailingSystem, KeptSymbolFileIsNotWrittenAgain) {
    {
        SharedObjectLoader loader = MakeLoader();
        loader.LoadFromImages(ModuleImage("Game.Core"), SymbolImage("Game.Core"));
    }
    SharedObjectLoader loader = MakeLoader();
    loader.LoadFromImages(ModuleImage("Game.Core"), SymbolImage("Game.Core"));

    EXPECT_EQ(_calls.TemporaryFilesOpened, 1);
}

TEST_F(FailingSystem, RefusedLoadClosesTheMemoryFile) {
    _calls.DlOpenError = "injected: cannot map segment";
    SharedObjectLoader loader = MakeLoader();

    const std::string text = LoadFailure(loader);

    EXPECT_NE(text.find("could not be loaded: injected: cannot map segment"), std::string::npos) << text;
    EXPECT_TRUE(_calls.OpenFiles.empty());
}

TEST_F(FailingSystem, UnloadingClosesEveryLibraryAndMemoryFile) {
    {
        SharedObjectLoader loader = MakeLoader();
        loader.LoadFromImages(ModuleImage("Game.Core"), SymbolImage("Game.Core"));
        loader.LoadFromImages(ModuleImage("Game.Main"), SymbolImage("Game.Main"));
        EXPECT_EQ(_calls.OpenLibraries, 2);
        EXPECT_EQ(_calls.OpenFiles.size(), 2u);
    }
    EXPECT_EQ(_calls.OpenLibraries, 0);
    EXPECT_TRUE(_calls.OpenFiles.empty());
}

}  // namespace
}  // namespace codeloader_test
