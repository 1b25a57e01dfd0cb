// The code loader under failing system calls, injected into otherwise real runs: memory files and
// the dynamic linker through its SystemCalls seam, the kept symbol images' files through a
// FaultyFileSystem.
#include <errno.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "platform/codeloader/CodeLoaderErrors.h"
#include "platform/codeloader/SharedObjectLoader.h"
#include "platform/codeloader/SystemCalls.h"
#include "platform/engine/Engine.h"
#include "tests/codeloader/TestFiles.h"
#include "tests/codeloader/TestHost.h"
#include "tests/engine/FaultyFileSystem.h"
#include "tests/engine/TestEngine.h"

namespace codeloader_test {
namespace {

using platform::codeloader::CodeLoaderError;
using platform::codeloader::SharedObjectLoader;
using platform::codeloader::SystemCalls;
using platform::engine::TemporaryMarker;
using testing_support::FaultyFileSystem;
using testing_support::FileCall;

// Real calls, with the faults a test switches on, and a count of what is left open.
class InjectedCalls : public SystemCalls {
public:
    // An empty optional lets the real call through; a value is the errno that the call then fails
    // with. The same holds for the next three fields.
    std::optional<int> MemoryFileError;
    std::optional<int> SealError;
    std::optional<int> TruncateError;
    std::optional<int> MapError;
    int Mappings = 0;  // mapped for writing and not unmapped yet
    // Holds a message and not an errno, because the dynamic linker explains its failures through
    // DlError, which then returns this text.
    std::optional<std::string> DlOpenError;
    std::size_t WriteLimit = 0;    // at most this many bytes per write; 0 for no limit
    bool InterruptWrites = false;  // every other write fails with EINTR first

    // Descriptors that MemoryFileCreate handed out and Close has not taken back; empty means that
    // no memory file leaked.
    std::set<int> OpenFiles;
    int OpenLibraries = 0;
    int DlOpens = 0;  // attempted, whatever their outcome

    int MemoryFileCreate(const char* name, unsigned flags) override {
        if (MemoryFileError) return Fail(*MemoryFileError);
        const int fd = SystemCalls::MemoryFileCreate(name, flags);
        // A failed create gives -1, which must not count as an open file.
        if (fd >= 0) OpenFiles.insert(fd);
        return fd;
    }
    int AddSeals(int fd, int seals) override {
        return SealError ? Fail(*SealError) : SystemCalls::AddSeals(fd, seals);
    }
    int Truncate(int fd, off_t length) override {
        return TruncateError ? Fail(*TruncateError) : SystemCalls::Truncate(fd, length);
    }
    void* MapForWriting(int fd, std::size_t length) override {
        if (MapError) {
            // Fail supplies only errno here: a failed mapping is reported as MAP_FAILED, so its -1
            // is dropped.
            Fail(*MapError);
            return MAP_FAILED;
        }
        void* address = SystemCalls::MapForWriting(fd, length);
        Mappings += address != MAP_FAILED ? 1 : 0;
        return address;
    }
    int Unmap(void* address, std::size_t length) override {
        // Counts down without a check, so one unmap too many gives -1 and fails a comparison with
        // 0 just as a leak does.
        --Mappings;
        return SystemCalls::Unmap(address, length);
    }
    ssize_t Write(int fd, const void* data, size_t size) override {
        // The flag flips before it is tested, so the first write fails, the second goes through,
        // the third fails. With InterruptWrites off, the flag is not touched.
        if (InterruptWrites && (_interrupt = !_interrupt)) return Fail(EINTR);
        // With a limit of 4096, a write of 10000 bytes takes 4096 and returns that count; the
        // caller has to come back for the rest.
        return SystemCalls::Write(fd, data, WriteLimit != 0 ? std::min(size, WriteLimit) : size);
    }
    int Close(int fd) override {
        OpenFiles.erase(fd);
        return SystemCalls::Close(fd);
    }
    void* DlOpen(const char* path, int flags) override {
        // Counted ahead of the injected fault, so that 0 proves the dynamic linker was not even
        // asked.
        ++DlOpens;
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
    // Follows the convention of system calls: the reason in errno, -1 as the result.
    static int Fail(int error) {
        errno = error;
        return -1;
    }

    bool _interrupt = false;
};

// Gives each test a debug folder, system calls and a file system that can fail, and a list of the
// loader's warnings. Tests switch faults on, load through MakeLoader, and often end the loader's
// scope before they count what is still open.
class FailingSystem : public testing::Test {
protected:
    // The list is shared by the whole process, so calls recorded by an earlier test would
    // otherwise show up here.
    void SetUp() override { Calls().clear(); }

    // The warning callback captures the fixture, so a loader made here must not outlive the test.
    SharedObjectLoader MakeLoader(FaultyFileSystem& files) {
        return SharedObjectLoader(
            {"", _debug.Path(), [this](const std::string& text) { _warnings.push_back(text); }}, files,
            _calls);
    }

    // Forgets the kept symbol images and the warnings, for the next case of a table.
    void StartAfresh() {
        // A symbol image that is already kept is not written again, so without this the next
        // case's fault would have no write to hit. Removing a folder that does not exist is no
        // error.
        std::filesystem::remove_all(std::filesystem::path(_debug.Path()) / ".build-id");
        std::filesystem::remove_all(std::filesystem::path(_debug.Path()) / "modules");
        _warnings.clear();
    }

    // Returns the loader's message, or "no failure", which matches no expected text and so fails
    // the caller's check readably. It also checks that the failed module was not left registered;
    // other exception types pass through and fail the test.
    std::string LoadFailure(SharedObjectLoader& loader) {
        try {
            loader.LoadFromImages(ModuleImage("Game.Core"), SymbolImage("Game.Core"));
        } catch (const CodeLoaderError& error) {
            EXPECT_EQ(loader.FindLoaded("Game.Core"), nullptr);
            return error.what();
        }
        return "no failure";
    }

    // Loads Game.Core and runs its entry, which a module whose symbols were not kept still does.
    void LoadAndRunCore(SharedObjectLoader& loader) {
        loader.LoadFromImages(ModuleImage("Game.Core"), SymbolImage("Game.Core"))
            .FindType("Game.Core.CoreBoot")
            .FindMethod("Start")
            .Invoke();
        EXPECT_EQ(Calls(), std::vector<std::string>{"Game.Core.CoreBoot.Start"});
        // Emptied so that the next round of a loop again finds exactly one call.
        Calls().clear();
    }

    // The first two digits of the build-id name the folder and the others the file: id "ab12cd"
    // gives ".build-id/ab/12cd.debug". An empty id would make substr(2) throw.
    std::string KeptSymbolPath() {
        const std::string id = ReadelfBuildId(ModuleImagePath("Game.Core"));
        return _debug.Path() + "/.build-id/" + id.substr(0, 2) + "/" + id.substr(2) + ".debug";
    }

    // The temporary files of the kept symbol image that are still there.
    std::vector<std::string> TemporaryLeftovers() {
        const auto path = std::filesystem::path(KeptSymbolPath());
        // The folder is absent when creating it was the call that failed; that counts as no
        // leftovers.
        if (!std::filesystem::exists(path.parent_path())) return {};
        // Looks through the real file system, so the listing neither sets off an injected fault
        // nor adds to the counts of the faulty one.
        return platform::engine::RealFileSystem().List(
            path.parent_path(), path.filename().string() + std::string(TemporaryMarker) + "*");
    }

    TempFolder _debug;
    InjectedCalls _calls;
    FaultyFileSystem _files;
    std::vector<std::string> _warnings;
};

// Covers both writers at once: _calls disturbs the memory files and _files the kept symbol images.
// A writer that did not resume after the bytes already taken, or gave up on EINTR, would leave a
// damaged image.
TEST_F(FailingSystem, ShortAndInterruptedWritesStillCarryTheWholeImage) {
    _calls.WriteLimit = 4096;
    _calls.InterruptWrites = true;
    _files.LimitWrites(4096);
    _files.FailNth(FileCall::Write, 1, EINTR);
    _files.FailNth(FileCall::Write, 3, EINTR);
    {
        SharedObjectLoader loader = MakeLoader(_files);
        loader.LoadFromImages(ModuleImage("Game.Core"), SymbolImage("Game.Core"));
        // Game.Main calls CoreValue without linking against Game.Core, so Game.Core has to be
        // loaded first.
        loader.LoadFromImages(ModuleImage("Game.Main"), SymbolImage("Game.Main"))
            .FindType("Game.Main.GameMain")
            .FindMethod("StartGame")
            .Invoke();
        EXPECT_EQ(ReadFile(KeptSymbolPath()), SymbolImage("Game.Core"));
    }
    // The 42 comes from Game.Core's CoreValue, which shows that the two loaded modules were bound
    // to each other.
    EXPECT_EQ(Calls(), std::vector<std::string>{"Game.Main.GameMain.StartGame core=42"});
    EXPECT_TRUE(_files.AllFaultsFired());
    EXPECT_TRUE(_warnings.empty());
    // Read after the block, since a living loader keeps a memory file and a library open for each
    // loaded module.
    EXPECT_TRUE(_calls.OpenFiles.empty());
    EXPECT_EQ(_files.OpenDescriptors(), 0u);
    EXPECT_EQ(_calls.OpenLibraries, 0);
}

TEST_F(FailingSystem, NoMemoryFileNamesTheReason) {
    _calls.MemoryFileError = EMFILE;
    SharedObjectLoader loader = MakeLoader(_files);

    const std::string text = LoadFailure(loader);

    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("could not create a memory file for module image ", 0), 0u) << text;
    EXPECT_NE(text.find(": Too many open files"), std::string::npos) << text;
}

TEST_F(FailingSystem, AMemoryFileThatCannotBeSealedFailsTheLoadBeforeAnythingIsMapped) {
    _calls.SealError = EINVAL;
    SharedObjectLoader loader = MakeLoader(_files);

    const std::string text = LoadFailure(loader);

    EXPECT_TRUE(text.starts_with("could not seal the memory file of module image " +
                                 ReadelfBuildId(ModuleImagePath("Game.Core")) + " against writes"))
        << text;
    EXPECT_TRUE(text.ends_with(": Invalid argument")) << text;
    // The seal has to be in place before the linker sees the file, so a failed seal must end the
    // load with no attempt to open it.
    EXPECT_EQ(_calls.DlOpens, 0);
    EXPECT_TRUE(_calls.OpenFiles.empty());
}

TEST_F(FailingSystem, EachFailedFileCallOfTheSymbolStoreCostsOneWarningAndTheModuleLoadsAnyway) {
    struct Case {
        FileCall Kind;
        int Error;
        const char* PathPart;  // which calls of that kind count
    };
    const Case cases[] = {
        {FileCall::MakeDirectory, ENOSPC, ".build-id"},
        {FileCall::Open, ENOSPC, ".debug"},
        {FileCall::Write, ENOSPC, ".debug"},
        {FileCall::Write, EIO, ".debug"},
        {FileCall::Sync, EIO, ".debug"},
        {FileCall::Rename, EIO, ".debug"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(testing_support::ToString(c.Kind)) + " fails with " +
                     std::strerror(c.Error));
        StartAfresh();
        // A new file system for each case keeps faults and call counts from carrying over.
        FaultyFileSystem files;
        files.FailNth(c.Kind, 1, c.Error, c.PathPart);
        {
            SharedObjectLoader loader = MakeLoader(files);
            LoadAndRunCore(loader);
        }
        // Without this a case could pass merely because the call it meant to break was not made.
        EXPECT_TRUE(files.AllFaultsFired());
        // Asserted, not expected, because the next checks read element 0.
        ASSERT_EQ(_warnings.size(), 1u);
        EXPECT_TRUE(_warnings[0].starts_with("could not keep symbol image '" + KeptSymbolPath() + "': "))
            << _warnings[0];
        EXPECT_TRUE(_warnings[0].ends_with(std::string("': ") + std::strerror(c.Error))) << _warnings[0];
        // Neither the final name nor a temporary may remain, whichever step failed; a partial file
        // under the final name could be taken for a complete one.
        EXPECT_FALSE(FileExists(KeptSymbolPath()));
        EXPECT_EQ(TemporaryLeftovers(), std::vector<std::string>{});
        EXPECT_EQ(files.OpenDescriptors(), 0u);
        EXPECT_TRUE(_calls.OpenFiles.empty());
        EXPECT_EQ(_calls.OpenLibraries, 0);
    }
}

// A clean load first counts its file calls; then one load runs for each position, with the call at
// that position failing. With 12 calls that makes 12 loads, so a call added to the loader later is
// covered without a change here.
TEST_F(FailingSystem, AFailureAtAnyFileCallOfALoadNeverFailsIt) {
    std::size_t events = 0;
    {
        // Uses a folder of its own, so that this is a first load that writes everything, like the
        // loads in the loop.
        TempFolder debug;
        FaultyFileSystem files;
        SharedObjectLoader({"", debug.Path()}, files)
            .LoadFromImages(ModuleImage("Game.Core"), SymbolImage("Game.Core"));
        events = files.Events();
    }
    ASSERT_GT(events, 0u);
    for (std::size_t k = 1; k <= events; ++k) {
        SCOPED_TRACE("file call " + std::to_string(k) + " fails");
        StartAfresh();
        FaultyFileSystem files;
        files.FailNthEvent(k, EIO);
        {
            SharedObjectLoader loader = MakeLoader(files);
            LoadAndRunCore(loader);
        }
        EXPECT_TRUE(files.AllFaultsFired());
        // Not each call matters to keeping the symbols, so a failure may pass without a warning.
        EXPECT_LE(_warnings.size(), 1u);
        if (_warnings.empty()) {
            // Silence is accepted only if the symbol image was kept whole; a loss without a
            // warning fails here.
            EXPECT_EQ(ReadFile(KeptSymbolPath()), SymbolImage("Game.Core"));
        }
        EXPECT_EQ(TemporaryLeftovers(), std::vector<std::string>{});
        EXPECT_EQ(files.OpenDescriptors(), 0u);
    }
}

TEST_F(FailingSystem, SymbolFileWhoseSyncFailedIsNotTrustedLater) {
    _files.FailNth(FileCall::Sync, 1, EIO);
    {
        SharedObjectLoader loader = MakeLoader(_files);
        LoadAndRunCore(loader);
    }
    ASSERT_EQ(_warnings.size(), 1u);
    // The name goes on after the process id and underscore, so only this much of it is compared.
    const std::string temporary =
        KeptSymbolPath() + std::string(TemporaryMarker) + std::to_string(::getpid()) + "_";
    EXPECT_TRUE(_warnings[0].starts_with("could not keep symbol image '" + KeptSymbolPath() + "': fsync '" +
                                         temporary))
        << _warnings[0];
    EXPECT_TRUE(_warnings[0].ends_with(": Input/output error")) << _warnings[0];
    EXPECT_FALSE(FileExists(KeptSymbolPath()));

    // The fault was for the first sync only, so this second load can write the file that the first
    // one had to give up.
    SharedObjectLoader loader = MakeLoader(_files);
    loader.LoadFromImages(ModuleImage("Game.Core"), SymbolImage("Game.Core"));
    EXPECT_EQ(ReadFile(KeptSymbolPath()), SymbolImage("Game.Core"));
}

TEST_F(FailingSystem, KeptSymbolFileIsNotWrittenAgain) {
    {
        SharedObjectLoader loader = MakeLoader(_files);
        loader.LoadFromImages(ModuleImage("Game.Core"), SymbolImage("Game.Core"));
    }
    SharedObjectLoader loader = MakeLoader(_files);
    loader.LoadFromImages(ModuleImage("Game.Core"), SymbolImage("Game.Core"));

    // Both loaders share _files, so the count spans both loads: 1 means the second opened no
    // temporary for the symbols.
    EXPECT_EQ(_files.Count(FileCall::Open, ".debug" + std::string(TemporaryMarker)), 1u);
    // The other temporary is the module's record of its build, also written on the first load only.
    EXPECT_EQ(_files.Count(FileCall::Open, TemporaryMarker), 2u);
}

TEST_F(FailingSystem, WithoutAWarningSinkTheWarningGoesToTheEnginesLog) {
    testing_support::TemporaryFolder root;
    auto options = testing_support::VirtualEngineOptions(root.Path());
    options.Files = &_files;
    platform::engine::Engine engine(options);
    // Limited to paths with ".debug", so that other writes through the same file system, which the
    // engine also uses, do not take the fault.
    _files.FailNth(FileCall::Write, 1, ENOSPC, ".debug");
    // Built directly and not by MakeLoader, which would pass a warning callback.
    SharedObjectLoader loader({"", _debug.Path()}, _files, _calls);

    LoadAndRunCore(loader);

    const auto lines = testing_support::LogLines(engine);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("warning could not keep symbol image '" + KeptSymbolPath() + "'"))
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with(": No space left on device")) << lines[0];
}

// The memory file already exists when the linker refuses it, so the failure path has to close it.
TEST_F(FailingSystem, RefusedLoadClosesTheMemoryFile) {
    _calls.DlOpenError = "injected: cannot map segment";
    SharedObjectLoader loader = MakeLoader(_files);

    const std::string text = LoadFailure(loader);

    EXPECT_NE(text.find("could not be loaded: injected: cannot map segment"), std::string::npos) << text;
    EXPECT_TRUE(_calls.OpenFiles.empty());
}

TEST_F(FailingSystem, UnloadingClosesEveryLibraryAndMemoryFile) {
    {
        SharedObjectLoader loader = MakeLoader(_files);
        loader.LoadFromImages(ModuleImage("Game.Core"), SymbolImage("Game.Core"));
        loader.LoadFromImages(ModuleImage("Game.Main"), SymbolImage("Game.Main"));
        EXPECT_EQ(_calls.OpenLibraries, 2);
        EXPECT_EQ(_calls.OpenFiles.size(), 2u);
    }
    EXPECT_EQ(_calls.OpenLibraries, 0);
    EXPECT_TRUE(_calls.OpenFiles.empty());
    EXPECT_EQ(_files.OpenDescriptors(), 0u);
}

TEST_F(FailingSystem, AnImageThatCannotBeWrittenInPlaceNamesTheReasonAndLeavesNothingOpen) {
    struct Case {
        const char* Name;
        // Switches on one fault in the case's own InjectedCalls, which leaves the fixture's _calls
        // undisturbed.
        std::function<void(InjectedCalls&)> Break;
        std::string Failure;
    };
    const Case cases[] = {
        {"no memory file", [](InjectedCalls& calls) { calls.MemoryFileError = EMFILE; },
         "could not create a memory file for a module image of 4096 bytes: "},
        {"no length", [](InjectedCalls& calls) { calls.TruncateError = ENOSPC; },
         "could not size the memory file for a module image of 4096 bytes: "},
        {"no mapping", [](InjectedCalls& calls) { calls.MapError = ENOMEM; },
         "could not map the memory file for a module image of 4096 bytes: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        InjectedCalls calls;
        c.Break(calls);
        SharedObjectLoader loader({"", _debug.Path(), [](const std::string&) {}}, _files, calls);
        try {
            loader.CreateModuleImage(4096);
            // Reached only if CreateModuleImage did not throw.
            ADD_FAILURE() << "no failure";
        } catch (const CodeLoaderError& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with(c.Failure)) << error.what();
        }
        // In the second and third cases the file was already created when the later step failed,
        // so it must be closed on the way out.
        EXPECT_TRUE(calls.OpenFiles.empty());
        EXPECT_EQ(calls.Mappings, 0);
    }
}

TEST_F(FailingSystem, AnImageWrittenInPlaceIsUnmappedBeforeItIsSealedAndClosedWithItsModule) {
    const std::vector<std::uint8_t> image = ModuleImage("Game.Core");
    {
        SharedObjectLoader loader = MakeLoader(_files);
        auto buffer = loader.CreateModuleImage(image.size());
        EXPECT_EQ(_calls.Mappings, 1);
        std::memcpy(buffer->Bytes().data(), image.data(), image.size());
        // Ownership moves to the loader, which has to drop the writable mapping before it seals
        // the file.
        loader.LoadFromImage(std::move(buffer), SymbolImage("Game.Core"));
        EXPECT_EQ(_calls.Mappings, 0) << "a writable mapping would make the seal fail";
        EXPECT_EQ(_calls.OpenFiles.size(), 1u);
        EXPECT_EQ(_calls.OpenLibraries, 1);
        // An image made and given up is freed at once.
        loader.CreateModuleImage(image.size());
        EXPECT_EQ(_calls.Mappings, 0);
        // The one file left belongs to the loaded module; the file of the discarded image is
        // closed already.
        EXPECT_EQ(_calls.OpenFiles.size(), 1u);
    }
    EXPECT_TRUE(_calls.OpenFiles.empty());
    EXPECT_EQ(_calls.OpenLibraries, 0);
}

}  // namespace
}  // namespace codeloader_test
