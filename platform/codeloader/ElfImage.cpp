/*
 * Reads the facts of an ELF shared object out of its bytes: its build-id, its module name, and
 * whether it carries code or debug information. ReadElfImage checks the header first, then gathers
 * the facts section by section, and turns to the program headers only when there is no section
 * table. Both routes hand their notes to ReadNotes, which searches them with FindNote.
 */
#include "platform/codeloader/ElfImage.h"

#include <link.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/codeloader/ElfSections.h"
#include "platform/codeloader/ModuleNameNote.h"

namespace platform::codeloader {

namespace {

using namespace elf;

// Anything but 8, including a declared 0 or 1, counts as 4. FindNote divides by this value, so it
// must not be zero.
std::size_t NoteAlignment(std::uint64_t declared) { return declared == 8 ? 8 : 4; }

// Takes what a run of notes says about the image: its build-id and its module name, the first of each.
void ReadNotes(std::span<const std::uint8_t> notes, std::size_t alignment, ElfFacts& facts) {
    // A file can have several note sections, each with its own call; the empty test keeps what an
    // earlier call found.
    if (facts.BuildId.empty()) {
        auto id = FindBuildIdNote(notes, alignment);
        facts.BuildId.assign(id.begin(), id.end());
    }
    if (facts.ModuleName.empty()) {
        auto name = FindNote(notes, alignment, ModuleNameNoteOwner, ModuleNameNoteType);
        const auto* text = reinterpret_cast<const char*>(name.data());
        // The name ends at the first NUL, or at the end of the descriptor when it has none.
        facts.ModuleName.assign(text, std::find(text, text + name.size(), '\0'));
    }
}

bool IsDebugSection(std::string_view name, const Section& section) {
    // A separate debug file keeps the headers of sections whose bytes were removed, marked
    // SHT_NOBITS; those hold nothing to count.
    if (section.sh_type == SHT_NOBITS || section.sh_size == 0) return false;
    return name.starts_with(".debug_") || name.starts_with(".zdebug_") || section.sh_type == SHT_SYMTAB;
}

// An image stripped of its section table still has its segments: executable ones carry the code and
// the note segment the build-id.
void ReadSegments(std::span<const std::uint8_t> bytes, const Header& header, ElfFacts& facts) {
    // An unusable program header table leaves the facts as they are, whereas a bad section table
    // throws.
    if (header.e_phoff == 0 || header.e_phentsize != sizeof(Segment) ||
        !Inside(bytes.size(), header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(Segment))) {
        return;
    }
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        const Segment segment = ReadAt<Segment>(bytes, header.e_phoff + i * sizeof(Segment));
        // ReadNotes gets a subspan of the image, so a segment that runs past the end is passed
        // over first.
        if (!Inside(bytes.size(), segment.p_offset, segment.p_filesz)) continue;
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0 && segment.p_filesz > 0) {
            facts.CarriesCode = true;
        }
        if (segment.p_type == PT_NOTE) {
            ReadNotes(bytes.subspan(segment.p_offset, segment.p_filesz), NoteAlignment(segment.p_align),
                      facts);
        }
    }
}

}  // namespace

bool HasElfMagic(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= SELFMAG && std::memcmp(bytes.data(), ELFMAG, SELFMAG) == 0;
}

ElfFacts ReadElfImage(std::span<const std::uint8_t> bytes) {
    if (!HasElfMagic(bytes)) throw ElfFormatError("is not an ELF file");
    // ReadAt copies without a bounds check, so the whole header must be known to be present.
    if (bytes.size() < sizeof(Header)) throw ElfFormatError("is truncated: it ends inside the ELF header");
    const Header header = ReadAt<Header>(bytes, 0);
    CheckMachine(header);
    if (header.e_type != ET_DYN) {
        throw ElfFormatError("is not a shared object (ELF type " + std::to_string(header.e_type) + ")");
    }

    ElfFacts facts;
    const SectionReader sections(bytes, header);
    for (std::uint64_t i = 0; i < sections.Count(); ++i) {
        const Section section = sections.At(i);
        // Contents throws for a section that runs past the image, so one such section refuses the
        // whole file. It is empty for SHT_NOBITS, which is why the code section headers left in a
        // debug file do not set CarriesCode.
        const std::span<const std::uint8_t> contents = sections.Contents(section);
        if ((section.sh_flags & SHF_EXECINSTR) != 0 && !contents.empty()) facts.CarriesCode = true;
        if (IsDebugSection(sections.Name(section), section)) facts.CarriesDebugInfo = true;
        if (section.sh_type == SHT_NOTE) ReadNotes(contents, NoteAlignment(section.sh_addralign), facts);
    }
    // This route never sets CarriesDebugInfo, so an image without sections is never taken for a
    // separate debug file.
    if (sections.Count() == 0) ReadSegments(bytes, header, facts);
    return facts;
}

std::span<const std::uint8_t> FindNote(std::span<const std::uint8_t> notes, std::size_t alignment,
                                       std::string_view owner, std::uint32_t type) noexcept {
    // Sizes are widened to 64 bits first, so rounding up a size near the 32-bit limit does not
    // wrap. At alignment 4, a size of 5 becomes 8.
    auto padded = [alignment](std::uint64_t size) { return (size + alignment - 1) / alignment * alignment; };
    std::size_t offset = 0;
    // The offset never passes the end, because each step is checked below, so the subtraction
    // cannot wrap. A build-id note with a 4-byte name and a 20-byte descriptor, at alignment 4,
    // moves it by 12 + 4 + 20 = 36.
    while (notes.size() - offset >= sizeof(ElfW(Nhdr))) {
        const auto note = ReadAt<ElfW(Nhdr)>(notes, offset);
        offset += sizeof(ElfW(Nhdr));
        const std::uint64_t nameSize = padded(note.n_namesz);
        const std::uint64_t descriptorSize = padded(note.n_descsz);
        if (!Inside(notes.size(), offset, nameSize) ||
            !Inside(notes.size(), offset + nameSize, descriptorSize)) {
            return {};
        }
        // The owner's size counts its terminating NUL.
        const bool isOwner = note.n_namesz == owner.size() + 1 &&
                             std::memcmp(notes.data() + offset, owner.data(), owner.size()) == 0;
        // The descriptor is returned at its declared size, without padding, as a view into the
        // caller's bytes.
        if (isOwner && note.n_type == type) return notes.subspan(offset + nameSize, note.n_descsz);
        offset += nameSize + descriptorSize;
    }
    return {};
}

std::span<const std::uint8_t> FindBuildIdNote(std::span<const std::uint8_t> notes,
                                              std::size_t alignment) noexcept {
    return FindNote(notes, alignment, "GNU", NT_GNU_BUILD_ID);
}

std::string HexText(std::span<const std::uint8_t> bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // The high half comes first, so 0x0a gives "0a".
        text.push_back(Digits[byte >> 4]);
        text.push_back(Digits[byte & 0x0f]);
    }
    return text;
}

}  // namespace platform::codeloader
