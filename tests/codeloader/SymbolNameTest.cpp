// Linker symbols as failure texts show them: demangled, with the standard library's typedefs short,
// beside the mangled name a search of the build finds.
#include <gtest/gtest.h>

#include "platform/codeloader/SymbolName.h"

namespace {

using platform::codeloader::ReadableSymbol;
using platform::codeloader::SymbolWithReadableName;
using platform::codeloader::WithReadableUndefinedSymbol;

// Checks three ways to make linker symbols readable: demangling a name, adding the demangled form
// in brackets after the mangled one, and doing so inside a whole linker message. The tables pair
// an input with its expected text; in the last test the input is a message and not a symbol.
struct SymbolCase {
    const char* Mangled;
    const char* Readable;
};

TEST(SymbolName, MangledNamesReadAsTheSourceSpellsThem) {
    // In the Join case S4_ refers back to the first string_view, so the second parameter is
    // spelled out only by demangling. Text that cannot be demangled comes back unchanged, even
    // when it starts with _Z, and so does an empty name.
    for (const SymbolCase& c : {
             SymbolCase{"_ZN4game4core5GreetERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
                        "game::core::Greet(std::string const&)"},
             SymbolCase{"_ZN4game4core9CoreValueEv", "game::core::CoreValue()"},
             SymbolCase{"_ZN4game4core4JoinESt17basic_string_viewIcSt11char_traitsIcEES4_",
                        "game::core::Join(std::string_view, std::string_view)"},
             SymbolCase{"_ZN4game4core3LogERSoRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
                        "game::core::Log(std::ostream&, std::string const&)"},
             SymbolCase{"memcpy", "memcpy"},
             SymbolCase{"_Znot_mangled", "_Znot_mangled"},
             SymbolCase{"", ""},
         }) {
        EXPECT_EQ(ReadableSymbol(c.Mangled), c.Readable) << c.Mangled;
    }
}

TEST(SymbolName, BothNamesAreGivenOnlyWhenTheyDiffer) {
    EXPECT_EQ(SymbolWithReadableName("_ZN4game4core9CoreValueEv"),
              "_ZN4game4core9CoreValueEv (game::core::CoreValue())");
    // A C name reads the same either way, so brackets would only repeat it.
    EXPECT_EQ(SymbolWithReadableName("memcpy"), "memcpy");
}

TEST(SymbolName, LinkerTextGetsTheReadableNameOfItsMissingSymbol) {
    // The symbol ends at a comma when a version follows, so the readable name goes before that
    // comma. Messages about something other than an undefined symbol pass through untouched.
    const SymbolCase cases[] = {
        {"/proc/self/fd/7: undefined symbol: _ZN4game4core9CoreValueEv",
         "/proc/self/fd/7: undefined symbol: _ZN4game4core9CoreValueEv (game::core::CoreValue())"},
        {"/m/x.so: undefined symbol: _ZN4game4core9CoreValueEv, version V1",
         "/m/x.so: undefined symbol: _ZN4game4core9CoreValueEv (game::core::CoreValue()), version V1"},
        {"/m/x.so: undefined symbol: plain_c_function", "/m/x.so: undefined symbol: plain_c_function"},
        {"libfoo.so: cannot open shared object file: No such file or directory",
         "libfoo.so: cannot open shared object file: No such file or directory"},
    };
    for (const SymbolCase& c : cases) EXPECT_EQ(WithReadableUndefinedSymbol(c.Mangled), c.Readable);
}

}  // namespace
