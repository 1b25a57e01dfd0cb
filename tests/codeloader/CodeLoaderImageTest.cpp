// Loading code modules from a module image and a symbol image, as they come out of a code package.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>

#include "platform/codeloader/CodeLoaderErrors.h"
#include "platform/codeloader/ElfImage.h"
#include "platform/codeloader/SharedObjectLoader.h"
#include "platform/engine/FileSystem.h"
#include "tests/codeloader/TestFiles.h"
#include "tests/codeloader/TestHost.h"

namespace codeloader_test {
namespace {

using platform::codeloader::CodeModule;
using platform::codeloader::HexText;
using platform::codeloader::InvalidModuleError;
using platform::codeloader::InvalidSymbolImageError;
using platform::codeloader::SharedObjectLoader;
using Bytes = std::vector<std::uint8_t>;

std::string Id(const std::string& name) { return ReadelfBuildId(ModuleImagePath(name)); }

// Fixture for a loader with its own temporary debug folder and no modules folder; modules come
// only from bytes passed in by the tests.
class ImageModules : public testing::Test {
protected:
    void SetUp() override { Calls().clear(); }

    // Loads the stripped module together with the symbol image of the same build. The returned
    // module belongs to the loader, so replacing _loader ends its life.
    CodeModule& Load(const std::string& name) {
        return _loader->LoadFromImages(ModuleImage(name), SymbolImage(name));
    }

    // The layout debuggers search: the first two hex digits name a folder and the rest the file,
    // so abcd12 becomes .build-id/ab/cd12.debug under the debug folder.
    std::string DebugFileOf(const std::string& buildId) const {
        return _debug.Path() + "/.build-id/" + buildId.substr(0, 2) + "/" + buildId.substr(2) + ".debug";
    }

    TempFolder _debug;
    std::unique_ptr<SharedObjectLoader> _loader = std::make_unique<SharedObjectLoader>(
        platform::codeloader::SharedObjectLoaderOptions{"", _debug.Path()});
};

TEST_F(ImageModules, CoreThenMainLoadFromImagesAndTheEntryRuns) {
    CodeModule& core = Load("Game.Core");
    CodeModule& main = Load("Game.Main");

    core.FindType("Game.Core.CoreBoot").FindMethod("Start").Invoke();
    main.FindType("Game.Main.GameMain").FindMethod("StartGame").Invoke();

    EXPECT_EQ(core.Name(), "Game.Core");
    EXPECT_EQ(main.Name(), "Game.Main");
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"Game.Core.CoreBoot.Start", "Game.Main.GameMain.StartGame core=42"}));
}

TEST_F(ImageModules, SymbolImageIsKeptUnderItsBuildIdForDebuggers) {
    const CodeModule& core = Load("Game.Core");
    const std::string buildId = ReadelfBuildId(ModuleImagePath("Game.Core"));

    // Two hex digits stand for a byte, so 40 digits are a 20-byte build-id.
    ASSERT_EQ(buildId.size(), 40u);
    EXPECT_EQ(HexText(core.BuildId()), buildId);
    EXPECT_EQ(ReadFile(DebugFileOf(buildId)), SymbolImage("Game.Core"));
    // Listing the whole folder shows that nothing else, such as a partly written copy, is left
    // beside the kept file.
    const std::filesystem::path kept = DebugFileOf(buildId);
    EXPECT_EQ(platform::engine::RealFileSystem().List(kept.parent_path(), "*"),
              std::vector<std::string>{kept.filename().string()});
}

// The symbol images under the debug folder, as paths relative to it.
std::vector<std::string> KeptSymbolImages(const std::string& debugFolder) {
    std::vector<std::string> kept;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(debugFolder / std::filesystem::path(".build-id")))
        if (entry.is_regular_file())
            kept.push_back(std::filesystem::relative(entry.path(), debugFolder).string());
    // Directory iteration has no fixed order; sorting lets callers compare with a sorted list.
    std::ranges::sort(kept);
    return kept;
}

std::string SymbolPathOf(const std::string& module) {
    const std::string id = ReadelfBuildId(ModuleImagePath(module));
    return ".build-id/" + id.substr(0, 2) + "/" + id.substr(2) + ".debug";
}

TEST_F(ImageModules, TheNextReleaseOfAModuleRemovesTheSymbolImageOfItsPreviousBuild) {
    Load("Game.Core");
    Load("Game.Main");
    ASSERT_EQ(KeptSymbolImages(_debug.Path()).size(), 2u);
    // The next launch, after a release with another build of Game.Core and the same Game.Main.
    _loader = std::make_unique<SharedObjectLoader>(
        platform::codeloader::SharedObjectLoaderOptions{"", _debug.Path()});
    // The new loader starts with no modules, so this build meets no loaded Game.Core and is
    // accepted; within one loader it would be refused. Both images declare Game.Core, which is how
    // the older one counts as its previous build.
    Load("Game.Core.Rebuilt");
    Load("Game.Main");

    // Two files rather than three: the first build's image is gone, the rebuilt one is added and
    // Game.Main's stays, as its build did not change.
    std::vector<std::string> expected{SymbolPathOf("Game.Core.Rebuilt"), SymbolPathOf("Game.Main")};
    std::ranges::sort(expected);
    EXPECT_EQ(KeptSymbolImages(_debug.Path()), expected);
    EXPECT_EQ(ReadFile(_debug.Path() + "/" + SymbolPathOf("Game.Core.Rebuilt")),
              SymbolImage("Game.Core.Rebuilt"));
}

TEST_F(ImageModules, ARecordThatNamesNoBuildRemovesNothing) {
    // Stands for a file in the symbol tree that no loader wrote; its name is no hex build-id.
    const std::string planted = _debug.Path() + "/.build-id/ab/planted.debug";
    std::filesystem::create_directories(_debug.Path() + "/.build-id/ab");
    std::filesystem::create_directories(_debug.Path() + "/modules");
    std::ofstream(planted) << "someone else's";
    // Each text is a record that a careless reader could turn into a path. Split after two
    // characters, "abplanted" would give .build-id/ab/planted.debug, exactly the planted file; so
    // a record must look like a build-id before anything is removed by it.
    for (const char* record : {"../ab/planted", "abplanted", ""}) {
        SCOPED_TRACE(record);
        // The record lies in modules/ under the module's name. It is rewritten each round, since
        // the load before it may have changed it, and is in place before the new loader starts.
        std::ofstream(_debug.Path() + "/modules/Game.Core", std::ios::trunc) << record;
        _loader = std::make_unique<SharedObjectLoader>(
            platform::codeloader::SharedObjectLoaderOptions{"", _debug.Path()});

        Load("Game.Core");

        EXPECT_TRUE(FileExists(planted));
        EXPECT_TRUE(FileExists(_debug.Path() + "/" + SymbolPathOf("Game.Core")));
    }
}

TEST_F(ImageModules, DebuggerFindsTheLinesOfAStrippedModuleThroughTheKeptSymbolImage) {
    if (RunCommand("command -v gdb").empty()) GTEST_SKIP() << "no debugger on this machine";
    Load("Game.Core");
    auto lineOf = [](const std::string& debugFolder) {
        // -nx skips personal start-up files and debuginfod is switched off, so line information
        // can come only from the module or the given folder. The -iex settings take effect before
        // the module is read, when the debugger looks for its debug file.
        return RunCommand("gdb -nx -batch -iex 'set debuginfod enabled off' -iex 'set debug-file-directory " +
                          debugFolder + "' -ex 'info line game::core::CoreValue' '" +
                          ModuleImagePath("Game.Core") + "' 2>&1");
    };
    TempFolder empty;

    EXPECT_NE(lineOf(_debug.Path()).find("Core.cpp"), std::string::npos) << lineOf(_debug.Path());
    // The counter-check: with an empty debug folder the same module shows no source file, so the
    // lines above came from the kept image.
    EXPECT_EQ(lineOf(empty.Path()).find("Core.cpp"), std::string::npos) << lineOf(empty.Path());
}

// What the packer ships: the debug file with its DWARF compressed. It is still the module's debug
// file: kept byte for byte under the same build-id, read by readelf and the debugger as the
// uncompressed one is.
TEST_F(ImageModules, CompressedSymbolImageIsAcceptedAndKeptUnderTheSameBuildId) {
    const Bytes compressed = CompressedSymbolImage("Game.Core");
    ASSERT_LT(compressed.size(), SymbolImage("Game.Core").size());
    const std::string sections = RunCommand("readelf -S -W '" + CompressedSymbolImagePath("Game.Core") + "'");
    // In readelf's wide listing the four words after PROGBITS are address, offset, size and entry
    // size; the C that follows is the flag of a compressed section.
    ASSERT_TRUE(std::regex_search(sections, std::regex(R"(\.debug_info +PROGBITS +\w+ +\w+ +\w+ +\w+ +C )")))
        << sections;

    const CodeModule& core = _loader->LoadFromImages(ModuleImage("Game.Core"), compressed);
    const std::string buildId = ReadelfBuildId(ModuleImagePath("Game.Core"));
    const std::string kept = DebugFileOf(buildId);

    EXPECT_EQ(HexText(core.BuildId()), buildId);
    EXPECT_EQ(ReadelfBuildId(kept), buildId);
    EXPECT_EQ(ReadFile(kept), compressed);
    const auto dwarfOf = [](const std::string& path) {
        return RunCommand("readelf --debug-dump=info,line '" + path + "' 2>&1");
    };
    // Without this check, two equally empty dumps would satisfy the comparison below.
    EXPECT_NE(dwarfOf(kept).find("Core.cpp"), std::string::npos);
    // readelf unpacks compressed sections as it dumps them, so both files must give the same text
    // although their bytes differ.
    EXPECT_EQ(dwarfOf(kept), dwarfOf(SymbolImagePath("Game.Core")));
}

TEST_F(ImageModules, SameImageTwiceReturnsTheSameModule) {
    CodeModule& first = Load("Game.Core");
    CodeModule& second = Load("Game.Core");

    EXPECT_EQ(&first, &second);
    EXPECT_EQ(_loader->FindLoaded("Game.Core"), &first);
    // This loader has no modules folder, so the name can only be answered by the module already
    // loaded.
    EXPECT_EQ(&_loader->LoadByName("Game.Core"), &first);
}

TEST_F(ImageModules, AnotherBuildOfALoadedModuleIsRefused) {
    const CodeModule& core = Load("Game.Core");
    // The rebuilt image declares Game.Core too but has another build-id, and the failure names
    // both ids.
    const std::string rebuilt = ReadelfBuildId(ModuleImagePath("Game.Core.Rebuilt"));

    try {
        Load("Game.Core.Rebuilt");
        ADD_FAILURE() << "a second build of Game.Core was loaded";
    } catch (const InvalidModuleError& error) {
        EXPECT_EQ(std::string(error.what()), "module 'Game.Core' is already loaded from another build (" +
                                                 HexText(core.BuildId()) + "); module 'Game.Core' (image " +
                                                 rebuilt + ") is not loaded");
    }
    EXPECT_EQ(&_loader->LoadByName("Game.Core"), &core);
}

TEST_F(ImageModules, MainBeforeCoreIsRefusedWithTheUnboundSymbol) {
    try {
        Load("Game.Main");
        ADD_FAILURE() << "Game.Main loaded without Game.Core";
    } catch (const InvalidModuleError& error) {
        EXPECT_NE(std::string(error.what()).find("could not be loaded: "), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("undefined symbol"), std::string::npos) << error.what();
    }
    EXPECT_EQ(_loader->FindLoaded("Game.Main"), nullptr);
}

TEST_F(ImageModules, RefusedModuleIsNamedWithItsMissingSymbolMangledAndDemangled) {
    try {
        Load("Game.Main");
        ADD_FAILURE() << "Game.Main loaded without Game.Core";
    } catch (const InvalidModuleError& error) {
        const std::string text = error.what();
        // rfind from position 0 can match only at the start, so this tests a prefix without
        // scanning the text.
        EXPECT_EQ(text.rfind("module 'Game.Main' (image " + Id("Game.Main") + ") could not be loaded: ", 0),
                  0u)
            << text;
        // The linker reports the mangled name; the readable form in brackets has to be added to
        // it.
        EXPECT_NE(text.find("undefined symbol: _ZN4game4core9CoreValueEv (game::core::CoreValue())"),
                  std::string::npos)
            << text;
    }
}

TEST_F(ImageModules, NameNoteTellsTheModuleWithoutLoadingIt) {
    Bytes sectionless = ModuleImage("Game.Core");
    // With the three section fields zeroed there is no section table to search, so the note has to
    // be found through the program headers.
    auto* header = reinterpret_cast<ElfW(Ehdr)*>(sectionless.data());
    header->e_shoff = 0;
    header->e_shnum = 0;
    header->e_shstrndx = 0;
    // Name is what the image declares, not the file it was read from: the rebuilt file answers
    // Game.Core. An image without the note gives an empty name rather than an error.
    const struct {
        const char* Scenario;
        Bytes Image;
        const char* Name;
    } cases[] = {
        {"Game.Core", ModuleImage("Game.Core"), "Game.Core"},
        {"Game.Main", ModuleImage("Game.Main"), "Game.Main"},
        {"another build of Game.Core", ModuleImage("Game.Core.Rebuilt"), "Game.Core"},
        {"no section table: read from the segments", sectionless, "Game.Core"},
        {"no reflection table, so no note", ModuleImage("NoTable"), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::codeloader::ReadElfImage(c.Image).ModuleName, c.Name) << c.Scenario;
    }
    EXPECT_TRUE(Calls().empty());
}

Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

Bytes Prefix(const Bytes& bytes, std::size_t size) { return Bytes(bytes.begin(), bytes.begin() + size); }

// Works on its own copy and overwrites two bytes in host byte order; offset + 2 has to lie within
// the image.
Bytes WithHeaderField(Bytes bytes, std::size_t offset, std::uint16_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
    return bytes;
}

TEST_F(ImageModules, ImageWithoutSectionTableIsKnownByItsSegments) {
    Bytes core = ModuleImage("Game.Core");
    auto* header = reinterpret_cast<ElfW(Ehdr)*>(core.data());
    header->e_shoff = 0;
    header->e_shnum = 0;
    header->e_shstrndx = 0;

    CodeModule& loaded = _loader->LoadFromImages(core, SymbolImage("Game.Core"));
    loaded.FindType("Game.Core.CoreBoot").FindMethod("Start").Invoke();

    EXPECT_EQ(HexText(loaded.BuildId()), ReadelfBuildId(ModuleImagePath("Game.Core")));
    EXPECT_EQ(Calls(), std::vector<std::string>{"Game.Core.CoreBoot.Start"});
}

// Images and the expected text come from functions, so files are read when their case runs.
// Failure holds only the beginning of the message, which leaves room for details such as the
// linker's own words.
struct ImageCase {
    const char* Scenario;
    std::function<Bytes()> Module;
    std::function<Bytes()> Symbols;
    bool SymbolFault;  // InvalidSymbolImageError rather than InvalidModuleError
    std::function<std::string()> Failure;
};

TEST_F(ImageModules, BadImagesFailWithTextsOfTheirOwn) {
    auto core = [] { return ModuleImage("Game.Core"); };
    auto coreSymbols = [] { return SymbolImage("Game.Core"); };
    auto is = [](std::string text) { return [text] { return text; }; };
    // The first 40 bytes end inside the ELF header, which is 64 bytes long in a 64-bit file. An
    // e_phentsize of 7 leaves the build-id and name readable, as the expected text shows, yet the
    // dynamic linker does not accept program headers of that size, so the refusal comes from there
    // and not from the loader's own checks.
    const ImageCase cases[] = {
        {"garbage bytes", [] { return Text("this is not a module"); }, coreSymbols, false,
         is("module image is not an ELF file")},
        {"no bytes", [] { return Bytes(); }, coreSymbols, false, is("module image is not an ELF file")},
        {"header cut short", [&] { return Prefix(core(), 40); }, coreSymbols, false,
         is("module image is truncated: it ends inside the ELF header")},
        {"section table cut off", [&] { return Prefix(core(), core().size() / 2); }, coreSymbols, false,
         is("module image is truncated: its section table lies outside the image")},
        {"debug file as module", coreSymbols, coreSymbols, false,
         is("module image carries no code (is it a debug file?)")},
        {"module without build-id", [] { return ModuleImage("NoBuildId"); },
         [] { return SymbolImage("NoBuildId"); }, false, is("module image has no GNU build-id")},
        {"refused by the dynamic linker",
         [&] { return WithHeaderField(core(), offsetof(ElfW(Ehdr), e_phentsize), 7); }, coreSymbols, false,
         [] { return "module 'Game.Core' (image " + Id("Game.Core") + ") could not be loaded: "; }},
        {"no reflection table", [] { return ModuleImage("NoTable"); }, [] { return SymbolImage("NoTable"); },
         false, [] { return "module image " + Id("NoTable") + " exports no reflection table"; }},
        {"table of another layout", [] { return ModuleImage("OldLayout"); },
         [] { return SymbolImage("OldLayout"); }, false,
         [] { return "module image " + Id("OldLayout") + " has a reflection table of layout version 99"; }},
        {"name note of another module", [] { return ModuleImage("MisnamedNote"); },
         [] { return SymbolImage("MisnamedNote"); }, false,
         [] {
             return "module 'Game.Other' (image " + Id("MisnamedNote") +
                    ") declares module 'Game.Core', not 'Game.Other'";
         }},
        {"garbage symbol image", core, [] { return Text("no symbols here"); }, true,
         is("symbol image is not an ELF file")},
        {"module image as symbol image", core, core, true,
         is("symbol image is not a separate debug file: it carries code")},
        {"symbol image of another module", core, [] { return SymbolImage("Game.Main"); }, true,
         [] {
             return "symbol image does not belong to the module image: its build-id is " + Id("Game.Main") +
                    ", the module's is " + Id("Game.Core");
         }},
        {"symbol image without build-id", core, [] { return SymbolImage("NoBuildId"); }, true,
         is("symbol image has no GNU build-id")},
    };
    // All cases share one loader, so a module that slipped in during one would show in the checks
    // that follow.
    for (const ImageCase& bad : cases) {
        SCOPED_TRACE(bad.Scenario);
        // SymbolFault tells which handler may be reached, so the right text under the wrong
        // exception type still fails.
        try {
            _loader->LoadFromImages(bad.Module(), bad.Symbols());
            ADD_FAILURE() << "loaded";
        } catch (const InvalidSymbolImageError& error) {
            EXPECT_TRUE(bad.SymbolFault) << error.what();
            EXPECT_EQ(std::string(error.what()).rfind(bad.Failure(), 0), 0u) << error.what();
        } catch (const InvalidModuleError& error) {
            EXPECT_FALSE(bad.SymbolFault) << error.what();
            EXPECT_EQ(std::string(error.what()).rfind(bad.Failure(), 0), 0u) << error.what();
        }
        EXPECT_EQ(_loader->FindLoaded("Game.Core"), nullptr);
    }
}

TEST_F(ImageModules, RejectedSymbolImageKeepsNothing) {
    EXPECT_THROW(_loader->LoadFromImages(ModuleImage("Game.Core"), SymbolImage("Game.Main")),
                 InvalidSymbolImageError);

    // Not even the folder may exist: the build-ids are compared before anything is written.
    EXPECT_FALSE(FileExists(_debug.Path() + "/.build-id"));
}

// The descriptor of the memory file named "module-<name>", or -1.
int MemoryFileNamed(const std::string& name) {
    const std::string target = "/memfd:module-" + name;
    // The kernel shows a memory file's link as /memfd: with its name and then " (deleted)", so the
    // comparison covers the beginning only.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // The non-throwing overload: a descriptor can be closed between listing and reading, and
        // an unreadable link yields an empty path that matches nothing.
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string().starts_with(target))
            return std::stoi(entry.path().filename().string());
    }
    return -1;
}

// The descriptor of the memory file that holds the loaded module with this build-id, or -1.
int MemoryFileOf(const std::string& buildId) { return MemoryFileNamed(buildId.substr(0, 40)); }

// What another process of the same user tries on a loaded module's memory file, through its
// "/proc/<pid>/fd/N" path; each returns 0 when it got through, or the errno that stopped it. Should
// one get through, the code stays as it was (the write puts back the bytes already there, the
// growth adds a byte past the end), so a failing test still runs the module.
int WriteOverTheStart(int fd, const Bytes& image) {
    return ::pwrite(fd, image.data(), 6, 0) == 6 ? 0 : errno;
}

int Grow(int fd, const Bytes& image) {
    return ::ftruncate(fd, static_cast<off_t>(image.size() + 1)) == 0 ? 0 : errno;
}

int MapSharedForWriting(int fd, const Bytes& image) {
    // MAP_SHARED matters: a private writable mapping would change only the process's own copy and
    // prove nothing about the file.
    return ::mmap(nullptr, image.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) != MAP_FAILED ? 0 : errno;
}

struct Tampering {
    const char* Name;
    int (*Attempt)(int fd, const Bytes& image);
};

const Tampering Tamperings[] = {
    {"write", WriteOverTheStart},
    {"grow", Grow},
    {"map shared for writing", MapSharedForWriting},
};

// Runs the attempt in a child process, which opens the path for writing itself; returns the errno
// that stopped it, or 0 when it got through.
int TamperFromAnotherProcess(const std::string& path, const Tampering& tampering, const Bytes& image) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Opening through the path gives a new open file description with write access; the
        // inherited descriptor would only show what this process may do. The result leaves through
        // _exit, which runs no destructors or exit handlers, so the child neither deletes the
        // temporary folders nor prints buffered test output.
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        ::_exit(fd < 0 ? errno : tampering.Attempt(fd, image));
    }
    int status = 0;
    // -1 is no errno, so a failed fork or a killed child cannot be mistaken for either outcome.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(ImageModules, ALoadedModulesMemoryFileRefusesEveryChangeFromAnotherProcess) {
    Load("Game.Core");
    const int fd = MemoryFileOf(ReadelfBuildId(ModuleImagePath("Game.Core")));
    ASSERT_GE(fd, 0) << "no memory file of Game.Core among this process's descriptors";
    // getpid runs here in the parent, so the path still names this process when the child opens
    // it.
    const std::string path = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
    const Bytes image = ModuleImage("Game.Core");

    for (const Tampering& tampering : Tamperings) {
        // EPERM is what Linux answers when a file seal forbids the change; plain missing
        // permission at open would be EACCES and fail the check.
        EXPECT_EQ(TamperFromAnotherProcess(path, tampering, image), EPERM) << tampering.Name;
    }

    // Game.Main binds to Game.Core's code, so loading and running it after the attempts shows that
    // the module still works.
    Load("Game.Main").FindType("Game.Main.GameMain").FindMethod("StartGame").Invoke();
    EXPECT_EQ(Calls(), std::vector<std::string>{"Game.Main.GameMain.StartGame core=42"});
    EXPECT_EQ(ReadFile(path), image);
}

// A module image written straight into the loader's memory, as a code package is unpacked.
CodeModule& LoadInPlace(SharedObjectLoader& loader, const Bytes& image, const Bytes& symbols) {
    auto buffer = loader.CreateModuleImage(image.size());
    // EXPECT, since the ASSERT macros return without a value and this function returns a
    // reference.
    EXPECT_EQ(buffer->Bytes().size(), image.size());
    std::ranges::copy(image, buffer->Bytes().begin());
    return loader.LoadFromImage(std::move(buffer), symbols);
}

TEST_F(ImageModules, AModuleWrittenInPlaceRunsAndItsMemoryFileRefusesEveryChange) {
    const Bytes image = ModuleImage("Game.Core");
    LoadInPlace(*_loader, image, SymbolImage("Game.Core"))
        .FindType("Game.Core.CoreBoot")
        .FindMethod("Start")
        .Invoke();
    EXPECT_EQ(Calls(), std::vector<std::string>{"Game.Core.CoreBoot.Start"});
    EXPECT_TRUE(FileExists(DebugFileOf(ReadelfBuildId(ModuleImagePath("Game.Core")))));

    // Unlike a copied image, whose memory file carries the build-id, one written in place is found
    // under the name module-image.
    const int fd = MemoryFileNamed("image");
    ASSERT_GE(fd, 0) << "no memory file of the image written in place";
    const std::string path = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
    for (const Tampering& tampering : Tamperings) {
        EXPECT_EQ(TamperFromAnotherProcess(path, tampering, image), EPERM) << tampering.Name;
    }
    EXPECT_EQ(ReadFile(path), image);
    EXPECT_EQ(&LoadInPlace(*_loader, image, SymbolImage("Game.Core")), _loader->FindLoaded("Game.Core"))
        << "the same build again is the module already loaded";
    EXPECT_EQ(MemoryFileNamed("image"), fd) << "and its second memory file is gone";
}

// Whether the page holding `address` is mapped into this process now: the present bit of its
// entry in the process's page map.
bool PageMapped(const void* address) {
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const int map = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    std::uint64_t entry = 0;
    const auto offset =
        static_cast<off_t>(reinterpret_cast<std::uintptr_t>(address) / pageSize * sizeof entry);
    const bool read =
        map >= 0 && ::pread(map, &entry, sizeof entry, offset) == static_cast<ssize_t>(sizeof entry);
    if (map >= 0) ::close(map);
    EXPECT_TRUE(read) << "the page map cannot be read";
    return (entry >> 63) != 0;
}

TEST_F(ImageModules, PartsToldWrittenLeaveTheMappingButKeepTheirBytesAndOnlyTheImagesPagesAreLetGo) {
    const Bytes image = ModuleImage("Game.Core");
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    ASSERT_GT(image.size(), 3 * page + 8);
    auto buffer = _loader->CreateModuleImage(image.size());
    const std::span<std::uint8_t> bytes = buffer->Bytes();
    // Borders that cut pages, as the chunks of a package do: a part's first and last page may be
    // another part's too, so only the pages wholly inside it may go.
    const std::size_t borders[] = {0, 1, page - 1, 3 * page + 7, image.size()};
    for (std::size_t i = 0; i + 1 < std::size(borders); ++i) {
        const std::span<std::uint8_t> part = bytes.subspan(borders[i], borders[i + 1] - borders[i]);
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(borders[i]), part.size(), part.begin());
        buffer->Written(part);
    }
    EXPECT_FALSE(PageMapped(bytes.data() + 2 * page)) << "a page wholly inside a part stays mapped";
    EXPECT_TRUE(PageMapped(bytes.data() + 3 * page)) << "a page that two parts share left the mapping";

    // Memory outside the image, told as if it were a part, is not touched.
    std::vector<std::uint8_t> elsewhere(4 * page, 0x5a);
    buffer->Written(elsewhere);
    EXPECT_TRUE(std::ranges::all_of(elsewhere, [](std::uint8_t byte) { return byte == 0x5a; }));

    EXPECT_TRUE(std::ranges::equal(buffer->Bytes(), image)) << "the parts read back as written";
    _loader->LoadFromImage(std::move(buffer), SymbolImage("Game.Core"))
        .FindType("Game.Core.CoreBoot")
        .FindMethod("Start")
        .Invoke();
    EXPECT_EQ(Calls(), std::vector<std::string>{"Game.Core.CoreBoot.Start"});
    const int fd = MemoryFileNamed("image");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReadFile("/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd)), image);
}

TEST_F(ImageModules, AnImageWrittenInPlaceIsCheckedAsACopyIsAndLeavesNothingWhenRefused) {
    struct Case {
        const char* Name;
        std::function<void()> Load;
        std::string Failure;  // what the failure begins with
    };
    const Case cases[] = {
        {"symbols of another module",
         [&] { LoadInPlace(*_loader, ModuleImage("Game.Core"), SymbolImage("Game.Main")); },
         "symbol image does not belong to the module image"},
        {"an image never written",
         [&] { _loader->LoadFromImage(_loader->CreateModuleImage(4096), SymbolImage("Game.Core")); },
         "module image "},
        {"an empty image", [&] { LoadInPlace(*_loader, {}, SymbolImage("Game.Core")); }, "module image "},
        {"a buffer from elsewhere",
         [&] {
             struct Foreign final : platform::codeloader::ModuleImageBuffer {
                 std::span<std::uint8_t> Bytes() noexcept override { return {}; }
                 void Written(std::span<const std::uint8_t>) noexcept override {}
             };
             _loader->LoadFromImage(std::make_unique<Foreign>(), SymbolImage("Game.Core"));
         },
         "the module image buffer does not come from this loader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            c.Load();
            ADD_FAILURE() << "loaded";
        } catch (const std::exception& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with(c.Failure)) << error.what();
        }
        EXPECT_EQ(_loader->FindLoaded("Game.Core"), nullptr);
        EXPECT_EQ(MemoryFileNamed("image"), -1);
        EXPECT_FALSE(FileExists(_debug.Path() + "/.build-id"));
    }
}

}  // namespace
}  // namespace codeloader_test
