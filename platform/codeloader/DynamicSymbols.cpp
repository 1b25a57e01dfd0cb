/*
 * Checks the ELF header, then finds the dynamic section and the dynamic symbol table by section
 * type and walks each one entry by entry. Names are resolved through the string table that the
 * section's sh_link points to. Both walks fill one DynamicSymbols, whose strings are copies, so
 * the result outlives the image's bytes. An absent table leaves its lists empty, while a malformed
 * one throws ElfFormatError.
 */
#include "platform/codeloader/DynamicSymbols.h"

#include <optional>
#include <string_view>

#include "platform/codeloader/ElfSections.h"

namespace platform::codeloader {

namespace {

using namespace elf;
using Symbol = ElfW(Sym);
using DynamicEntry = ElfW(Dyn);

// The contents of a table section whose entries are `entrySize` bytes, and of the string table
// its sh_link names.
struct LinkedTable {
    std::span<const std::uint8_t> Entries;
    std::span<const std::uint8_t> Strings;
};

std::optional<LinkedTable> FindTable(const SectionReader& sections, std::uint32_t type,
                                     std::size_t entrySize) {
    for (std::uint64_t i = 0; i < sections.Count(); ++i) {
        const Section section = sections.At(i);
        if (section.sh_type != type) continue;
        // The walks step by a fixed entry size, so a table that declares another one would be
        // misread. SectionReader::At does not check its index, so sh_link is checked here.
        if (section.sh_entsize != entrySize || section.sh_link >= sections.Count()) {
            throw ElfFormatError("has a dynamic table of an unexpected layout");
        }
        return LinkedTable{sections.Contents(section), sections.Contents(sections.At(section.sh_link))};
    }
    return std::nullopt;
}

void SplitSearchPath(std::string_view text, std::vector<std::string>& paths) {
    // Empty elements are dropped: "/a::/b" gives "/a", then skips the empty text before the second
    // colon, then gives "/b".
    while (!text.empty()) {
        const auto colon = text.find(':');
        if (colon != 0) paths.emplace_back(text.substr(0, colon));
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
}

void ReadDynamicEntries(const LinkedTable& table, DynamicSymbols& symbols) {
    // Both paths are held until the loop ends, because the choice between them must not depend on
    // which entry comes first.
    std::string_view runPath;
    std::string_view rPath;
    for (std::size_t offset = 0; offset + sizeof(DynamicEntry) <= table.Entries.size();
         offset += sizeof(DynamicEntry)) {
        const auto entry = ReadAt<DynamicEntry>(table.Entries, offset);
        if (entry.d_tag == DT_NULL) break;
        // The value is taken as a string offset before the tag is known. For tags that hold
        // something else, StringAt gives an empty or meaningless text, which no test below uses.
        const std::string_view text = StringAt(table.Strings, entry.d_un.d_val);
        if (entry.d_tag == DT_NEEDED && !text.empty()) symbols.Needed.emplace_back(text);
        if (entry.d_tag == DT_SONAME) symbols.SoName = text;
        if (entry.d_tag == DT_RUNPATH) runPath = text;
        if (entry.d_tag == DT_RPATH) rPath = text;
    }
    // The dynamic linker ignores DT_RPATH when DT_RUNPATH is present.
    SplitSearchPath(runPath.empty() ? rPath : runPath, symbols.SearchPaths);
}

bool IsExported(const Symbol& symbol) {
    // Binding and visibility are packed the same way in 32-bit and 64-bit symbols, so the ELF64
    // macros serve both classes.
    const unsigned binding = ELF64_ST_BIND(symbol.st_info);
    const unsigned visibility = ELF64_ST_VISIBILITY(symbol.st_other);
    return (binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE) &&
           (visibility == STV_DEFAULT || visibility == STV_PROTECTED);
}

void ReadSymbols(const LinkedTable& table, DynamicSymbols& symbols) {
    // Entry 0 is the null symbol.
    for (std::size_t offset = sizeof(Symbol); offset + sizeof(Symbol) <= table.Entries.size();
         offset += sizeof(Symbol)) {
        const auto symbol = ReadAt<Symbol>(table.Entries, offset);
        const std::string_view name = StringAt(table.Strings, symbol.st_name);
        if (name.empty()) continue;
        if (symbol.st_shndx != SHN_UNDEF) {
            if (IsExported(symbol)) symbols.Exported.emplace_back(name);
        } else if (ELF64_ST_BIND(symbol.st_info) == STB_GLOBAL) {
            symbols.Undefined.emplace_back(name);
        }
    }
}

}  // namespace

DynamicSymbols ReadDynamicSymbols(std::span<const std::uint8_t> bytes) {
    if (!HasElfMagic(bytes)) throw ElfFormatError("is not an ELF file");
    if (bytes.size() < sizeof(Header)) throw ElfFormatError("is truncated: it ends inside the ELF header");
    const Header header = ReadAt<Header>(bytes, 0);
    CheckMachine(header);
    if (header.e_type != ET_DYN && header.e_type != ET_EXEC) {
        throw ElfFormatError("is neither a shared object nor an executable (ELF type " +
                             std::to_string(header.e_type) + ")");
    }
    const SectionReader sections(bytes, header);
    // With no sections both lookups would find nothing, and the empty result would look like a
    // module that needs nothing.
    if (sections.Count() == 0)
        throw ElfFormatError("has no section table: its dynamic symbols cannot be read");

    DynamicSymbols symbols;
    if (const auto dynamic = FindTable(sections, SHT_DYNAMIC, sizeof(DynamicEntry)))
        ReadDynamicEntries(*dynamic, symbols);
    if (const auto table = FindTable(sections, SHT_DYNSYM, sizeof(Symbol))) ReadSymbols(*table, symbols);
    return symbols;
}

}  // namespace platform::codeloader
