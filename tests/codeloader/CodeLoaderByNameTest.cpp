// Loading code modules by name from the editor's modules folder, and finding and calling their
// entries.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/codeloader/CodeLoaderErrors.h"
#include "platform/codeloader/ElfImage.h"
#include "platform/codeloader/SharedObjectLoader.h"
#include "tests/codeloader/TestFiles.h"
#include "tests/codeloader/TestHost.h"

namespace codeloader_test {
namespace {

using platform::codeloader::CodeModule;
using platform::codeloader::InvalidModuleError;
using platform::codeloader::MethodNotFoundError;
using platform::codeloader::ModuleNotFoundError;
using platform::codeloader::SharedObjectLoader;
using platform::codeloader::TypeNotFoundError;

// Fixture whose loader reads from ModulesFolder(). The record behind Calls() is shared by the
// tests, so it is emptied before each one; otherwise the exact comparisons would see calls from an
// earlier test.
class EditorModules : public testing::Test {
protected:
    void SetUp() override { Calls().clear(); }

    // Held by pointer so that a test can destroy the loader early and look at what remains.
    std::unique_ptr<SharedObjectLoader> _loader = std::make_unique<SharedObjectLoader>(
        platform::codeloader::SharedObjectLoaderOptions{ModulesFolder(), ""});
};

// Turns a failure into text for comparing. Error is named by the caller and cannot be deduced; an
// exception of another type is not caught here and fails the test, and a call that returns
// normally yields "no failure", which matches none of the expected texts.
template <class Error, class Call>
std::string FailureText(Call call) {
    try {
        call();
    } catch (const Error& error) {
        return error.what();
    }
    return "no failure";
}

TEST_F(EditorModules, GameMainIsTakenByNameAndItsEntryRunsAgainstCoreAndHost) {
    // Game.Main needs a symbol that Game.Core defines, so Game.Core has to be loaded first.
    _loader->LoadByName("Game.Core");
    CodeModule& main = _loader->LoadByName("Game.Main");

    main.FindType("Game.Main.GameMain").FindMethod("StartGame").Invoke();

    EXPECT_EQ(main.Name(), "Game.Main");
    EXPECT_EQ(Calls(), std::vector<std::string>{"Game.Main.GameMain.StartGame core=42"});
    // readelf reads the build-id from the file independently of the loader, so this ties the
    // loaded module to the build in that file.
    EXPECT_EQ(ReadelfBuildId(ModulesFolder() + "/Game.Main.so"),
              platform::codeloader::HexText(main.BuildId()));
}

TEST_F(EditorModules, LoadingTheSameNameTwiceReturnsTheSameModule) {
    CodeModule& first = _loader->LoadByName("Game.Core");
    CodeModule& second = _loader->LoadByName("Game.Core");

    EXPECT_EQ(&first, &second);
    EXPECT_EQ(_loader->FindLoaded("Game.Core"), &first);
    EXPECT_EQ(_loader->FindLoaded("Game.Main"), nullptr);
}

TEST_F(EditorModules, MissingModuleNamesItselfAndTheFileLookedFor) {
    EXPECT_EQ(FailureText<ModuleNotFoundError>([&] { _loader->LoadByName("Game.Missing"); }),
              "code module 'Game.Missing' not found: no file '" + ModulesFolder() + "/Game.Missing.so'");
}

TEST_F(EditorModules, NameThatIsNotAPlainFileNameIsNeverLookedFor) {
    // The length 9 keeps the NUL inside the last name: four letters, the NUL, four letters.
    // Without it the string would end at "Game" and the case would test an ordinary missing
    // module.
    for (const std::string& name : std::vector<std::string>{"../modules/Game.Core", "sub/Game.Core", "", "..",
                                                            std::string("Game\0Core", 9)}) {
        EXPECT_THROW(_loader->LoadByName(name), ModuleNotFoundError) << name;
    }
}

TEST(BeforeFirstOpen, RunsRightBeforeTheFirstModuleOpensAndAgainOnlyAfterItFailed) {
    const std::string corePath = ModulesFolder() + "/Game.Core.so";
    std::vector<bool> coreOpenWhenRun;
    bool fail = true;
    platform::codeloader::SharedObjectLoaderOptions options{ModulesFolder(), ""};
    options.BeforeFirstOpen = [&] {
        coreOpenWhenRun.push_back(dlopen(corePath.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr);
        if (fail) throw std::runtime_error("not ready");
    };
    SharedObjectLoader loader(options);

    EXPECT_EQ(FailureText<std::runtime_error>([&] { loader.LoadByName("Game.Core"); }), "not ready");
    EXPECT_EQ(loader.FindLoaded("Game.Core"), nullptr);
    // A name that is not there fails before anything would be opened.
    EXPECT_THROW(loader.LoadByName("Game.Missing"), ModuleNotFoundError);
    fail = false;
    loader.LoadByName("Game.Core");
    loader.LoadByName("Game.Main");

    EXPECT_EQ(coreOpenWhenRun, (std::vector<bool>{false, false}));
}

TEST_F(EditorModules, WithoutModulesFolderEveryNameIsMissing) {
    SharedObjectLoader device({"", ""});
    EXPECT_EQ(FailureText<ModuleNotFoundError>([&] { device.LoadByName("Game.Main"); }),
              "code module 'Game.Main' not found: there is no modules folder");
}

TEST_F(EditorModules, MainBeforeCoreIsRefusedAtLoadWithTheUnboundSymbol) {
    const std::string text = FailureText<InvalidModuleError>([&] { _loader->LoadByName("Game.Main"); });

    EXPECT_NE(text.find("code module 'Game.Main' could not be loaded from '"), std::string::npos) << text;
    // The mangled form of game::core::CoreValue(). Finding it in the failure shows that symbols
    // are bound while loading, not at the first call.
    EXPECT_NE(text.find("undefined symbol: _ZN4game4core9CoreValueEv"), std::string::npos) << text;
    EXPECT_EQ(_loader->FindLoaded("Game.Main"), nullptr);
}

TEST_F(EditorModules, FileThatDeclaresAnotherModuleIsRefused) {
    EXPECT_EQ(FailureText<InvalidModuleError>([&] { _loader->LoadByName("Game.Core.Rebuilt"); }),
              "code module file '" + ModulesFolder() +
                  "/Game.Core.Rebuilt.so' declares module 'Game.Core', not " + "'Game.Core.Rebuilt'");
    // The name declared inside the file must not be registered either, or a later request for
    // Game.Core would get the rebuilt file.
    EXPECT_EQ(_loader->FindLoaded("Game.Core"), nullptr);
}

TEST_F(EditorModules, ModuleWithoutTableOrWithAnotherLayoutIsRefused) {
    const std::string path = ModulesFolder();
    EXPECT_EQ(FailureText<InvalidModuleError>([&] { _loader->LoadByName("NoTable"); }),
              "code module file '" + path + "/NoTable.so' exports no reflection table (no symbol " +
                  "'CodeModuleReflection')");
    EXPECT_EQ(FailureText<InvalidModuleError>([&] { _loader->LoadByName("OldLayout"); }),
              "code module file '" + path +
                  "/OldLayout.so' has a reflection table of layout version 99; this " +
                  "host reads layout version 1");
}

TEST_F(EditorModules, DestroyingTheLoaderUnloadsItsModules) {
    _loader->LoadByName("Game.Core");
    _loader->LoadByName("Game.Main");
    const std::string core = ModulesFolder() + "/Game.Core.so";
    const std::string main = ModulesFolder() + "/Game.Main.so";

    _loader.reset();

    // RTLD_NOLOAD returns a handle only when the library is already in the process, so null here
    // means that it is no longer loaded.
    EXPECT_EQ(dlopen(main.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(dlopen(core.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// One lookup in Game.Main and the full text of its failure; an unknown type fails before the
// method is looked at.
struct LookupCase {
    const char* Type;
    const char* Method;
    const char* Failure;
};

TEST_F(EditorModules, LookupFailuresSayWhatIsMissing) {
    _loader->LoadByName("Game.Core");
    const CodeModule& main = _loader->LoadByName("Game.Main");
    // Game.Core.CoreBoot is a real type of another loaded module, so its failure shows that lookup
    // stays inside one module. The differently cased names show that matching is exact, and Helper
    // that a type can be found while its method is not.
    const LookupCase cases[] = {
        {"Game.Main.Missing", "StartGame", "type 'Game.Main.Missing' not found in module 'Game.Main'"},
        {"Game.Core.CoreBoot", "Start", "type 'Game.Core.CoreBoot' not found in module 'Game.Main'"},
        {"game.main.gamemain", "StartGame", "type 'game.main.gamemain' not found in module 'Game.Main'"},
        {"Game.Main.GameMain", "Update",
         "public static method 'Update' not found in type 'Game.Main.GameMain' of module 'Game.Main'"},
        {"Game.Main.GameMain", "startGame",
         "public static method 'startGame' not found in type 'Game.Main.GameMain' of module 'Game.Main'"},
        {"Game.Main.Helper", "StartGame",
         "public static method 'StartGame' not found in type 'Game.Main.Helper' of module 'Game.Main'"},
    };
    for (const LookupCase& lookup : cases) {
        EXPECT_EQ(FailureText<platform::codeloader::CodeLoaderError>(
                      [&] { main.FindType(lookup.Type).FindMethod(lookup.Method); }),
                  lookup.Failure);
    }
    // The table catches the common base class; these two check which concrete type each failure
    // has.
    EXPECT_THROW(main.FindType("Game.Main.Missing"), TypeNotFoundError);
    EXPECT_THROW(main.FindType("Game.Main.GameMain").FindMethod("Update"), MethodNotFoundError);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(EditorModules, FailureThrownByTheEntryReachesTheCallerUnchanged) {
    _loader->LoadByName("Game.Core");
    const auto& fail = _loader->LoadByName("Game.Main").FindType("Game.Main.GameMain").FindMethod("Fail");

    // Caught by its own type: had the loader wrapped or translated the exception, it would pass
    // this handler and fail the test.
    try {
        fail.Invoke();
        ADD_FAILURE() << "the entry's failure did not arrive";
    } catch (const EntryFailure& failure) {
        EXPECT_STREQ(failure.what(), "entry failed on purpose");
    }
}

}  // namespace
}  // namespace codeloader_test
