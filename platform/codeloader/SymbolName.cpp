/*
 * Makes linker symbols readable for failure texts. WithReadableUndefinedSymbol cuts the symbol out
 * of the linker's text and hands it to SymbolWithReadableName, which sets it beside the result of
 * ReadableSymbol; that one demangles through the C++ ABI and lets Shorten fold the long library
 * names. A name that does not demangle comes back as it was.
 */
#include "platform/codeloader/SymbolName.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace platform::codeloader {

namespace {

struct Shorthand {
    std::string_view Spelled;
    std::string_view Short;
};

// The standard library's typedefs as the demangler spells them out, longest first, so that a
// shorter spelling never cuts into a longer one.
constexpr Shorthand Shorthands[] = {
    {"std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >", "std::string"},
    {"std::basic_string<char, std::char_traits<char>, std::allocator<char> >", "std::string"},
    {"std::basic_string_view<char, std::char_traits<char> >", "std::string_view"},
    {"std::basic_ostream<char, std::char_traits<char> >", "std::ostream"},
    {"std::basic_istream<char, std::char_traits<char> >", "std::istream"},
};

// Edits in place and resumes each search behind the text just inserted: "std::string" put at 20
// continues at 31. Matching is literal, so a table entry must keep the demangler's spacing, as in
// "> >".
void Shorten(std::string& text) {
    for (const Shorthand& shorthand : Shorthands) {
        for (auto at = text.find(shorthand.Spelled); at != std::string::npos;
             at = text.find(shorthand.Spelled, at + shorthand.Short.size())) {
            text.replace(at, shorthand.Spelled.size(), shorthand.Short);
        }
    }
}

constexpr std::string_view UndefinedMarker = "undefined symbol: ";

}  // namespace

std::string ReadableSymbol(std::string_view symbol) {
    const std::string mangled(symbol);
    int status = 0;
    // Given no output buffer, the demangler allocates one with malloc, hence std::free as the
    // deleter.
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || demangled == nullptr) return mangled;
    std::string text(demangled.get());
    Shorten(text);
    return text;
}

std::string SymbolWithReadableName(std::string_view symbol) {
    const std::string readable = ReadableSymbol(symbol);
    if (readable == symbol) return readable;
    return std::string(symbol) + " (" + readable + ")";
}

std::string WithReadableUndefinedSymbol(std::string linkerText) {
    const auto marker = linkerText.find(UndefinedMarker);
    if (marker == std::string::npos) return linkerText;
    const auto start = marker + UndefinedMarker.size();
    // The symbol ends the text, or a version note after it: "..., version GLIBC_2.34".
    const auto end = std::min(linkerText.find_first_of(" ,", start), linkerText.size());
    // Without a space or comma the search gives npos, which the clamp turns into the text's end:
    // "undefined symbol: foo" gives start 18 and end 21.
    const std::string symbol = linkerText.substr(start, end - start);
    linkerText.replace(start, end - start, SymbolWithReadableName(symbol));
    return linkerText;
}

}  // namespace platform::codeloader
