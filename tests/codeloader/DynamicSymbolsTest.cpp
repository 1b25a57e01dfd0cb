// The dynamic symbols of real shared objects, read without loading them: what a module must have
// bound and what it exports, as the dynamic linker sees them.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/codeloader/DynamicSymbols.h"
#include "platform/codeloader/ElfImage.h"
#include "tests/codeloader/TestFiles.h"

namespace codeloader_test {
namespace {

using platform::codeloader::ReadDynamicSymbols;

// Reads shared objects as plain bytes and checks the names found in their dynamic tables. Two
// built modules act as user and provider of one symbol, the running test binary supplies needed
// libraries and search paths, and broken bytes must end in an ElfFormatError.
bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(DynamicSymbols, MainNeedsWhatCoreExportsAndTheHostGives) {
    const auto core = ReadDynamicSymbols(ModuleImage("Game.Core"));
    const auto main = ReadDynamicSymbols(ModuleImage("Game.Main"));

    // The same mangled name is undefined in the module that uses it and exported by the one that
    // defines it, so the two can be matched as plain strings.
    EXPECT_TRUE(Has(main.Undefined, "_ZN4game4core9CoreValueEv"));
    EXPECT_TRUE(Has(core.Exported, "_ZN4game4core9CoreValueEv"));
    EXPECT_FALSE(Has(core.Undefined, "_ZN4game4core9CoreValueEv"));
    EXPECT_TRUE(Has(main.Exported, "CodeModuleReflection"));
    EXPECT_TRUE(Has(main.Undefined,
                    "_ZN15codeloader_test10RecordCallERKNSt7__cxx1112basic_stringIcSt11char_"
                    "traitsIcESaIcEEE"));
}

TEST(DynamicSymbols, NeededLibrariesAndSearchPathComeFromTheDynamicSection) {
    const auto self = ReadDynamicSymbols(ReadFile("/proc/self/exe"));

    EXPECT_TRUE(std::any_of(self.Needed.begin(), self.Needed.end(),
                            [](const std::string& name) { return name.starts_with("libc.so"); }));
    EXPECT_FALSE(self.SearchPaths.empty());
}

TEST(DynamicSymbols, ImagesThatCannotBeReadAreRefused) {
    const std::vector<std::uint8_t> text = {'n', 'o', 't', ' ', 'e', 'l', 'f'};
    EXPECT_THROW(ReadDynamicSymbols(text), platform::codeloader::ElfFormatError);
    const auto core = ModuleImage("Game.Core");
    // Forty bytes keep the magic but end inside the ELF header, which takes 52 bytes in 32-bit
    // files and 64 in 64-bit ones.
    EXPECT_THROW(ReadDynamicSymbols(std::vector<std::uint8_t>(core.begin(), core.begin() + 40)),
                 platform::codeloader::ElfFormatError);
}

}  // namespace
}  // namespace codeloader_test
