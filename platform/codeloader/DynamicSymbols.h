// DynamicSymbols: what an ELF shared object or executable asks of the dynamic linker and offers it:
// the libraries it needs, where it asks for them to be searched, the symbols it exports and the
// symbols it must have bound.
//
// Read from the image's section table (.dynamic, .dynsym and their string tables) without loading
// it, so a tool can tell before a release whether a module will bind on a device. The bytes are
// untrusted: every offset and size is checked before it is followed. Pure; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::codeloader {

struct DynamicSymbols {
    std::string SoName;               // DT_SONAME; empty when it has none
    std::vector<std::string> Needed;  // DT_NEEDED, in order
    // DT_RUNPATH, or DT_RPATH when there is no DT_RUNPATH, split at ':' and not expanded ($ORIGIN)
    std::vector<std::string> SearchPaths;
    // Defined global, weak or unique symbols of default or protected visibility: what it exports.
    std::vector<std::string> Exported;
    // Global undefined symbols: each must be bound for an immediate-binding load to succeed. Weak
    // undefined symbols may stay unbound and are left out.
    std::vector<std::string> Undefined;
};

// On success returns the dynamic symbols of the shared object or executable in `bytes`; on failure
// (not ELF, another machine, neither a shared object nor an executable, no section table, tables
// outside the image) throws ElfFormatError.
DynamicSymbols ReadDynamicSymbols(std::span<const std::uint8_t> bytes);

}  // namespace platform::codeloader
