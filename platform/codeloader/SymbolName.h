// SymbolName: a linker symbol as a person reads it.
//
// The dynamic linker and the ELF symbol tables name C++ functions by their mangled names
// ("_ZN4game4core5GreetERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"); a failure text
// gives both that name, which a search of the build finds, and the demangled one with the standard
// library's spelled-out typedefs shortened back ("game::core::Greet(std::string const&)").
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace platform::codeloader {

// The demangled name of `symbol`, or `symbol` itself when it is not a mangled C++ name.
std::string ReadableSymbol(std::string_view symbol);

// "_ZN4game4core5GreetEv (game::core::Greet())", or the plain name alone when demangling changes
// nothing (a C function).
std::string SymbolWithReadableName(std::string_view symbol);

// The dynamic linker's failure text with the demangled name of the symbol it reports missing
// ("undefined symbol: <mangled> (<demangled>)"); any other text unchanged.
std::string WithReadableUndefinedSymbol(std::string linkerText);

}  // namespace platform::codeloader
