#include "platform/codeloader/ElfImage.h"

#include <link.h>

#include <cstring>
#include <string_view>

namespace platform::codeloader {

namespace {

using Header = ElfW(Ehdr);
using Section = ElfW(Shdr);
using Segment = ElfW(Phdr);

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char HostByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char HostByteOrder = ELFDATA2MSB;
#endif
constexpr unsigned char HostClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

// True when [offset, offset + size) lies inside an image of `total` bytes, without overflow.
bool Inside(std::size_t total, std::uint64_t offset, std::uint64_t size) {
    return offset <= total && size <= total - offset;
}

template <class T>
T ReadAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

std::size_t NoteAlignment(std::uint64_t declared) { return declared == 8 ? 8 : 4; }

void CheckHeader(const Header& header) {
    if (header.e_ident[EI_CLASS] != HostClass || header.e_ident[EI_DATA] != HostByteOrder) {
        throw ElfFormatError("is not built for this machine (ELF class " +
                             std::to_string(header.e_ident[EI_CLASS]) + ", byte order " +
                             std::to_string(header.e_ident[EI_DATA]) + ")");
    }
    if (header.e_machine != HostMachine) {
        throw ElfFormatError("is built for ELF machine " + std::to_string(header.e_machine) +
                             ", this host is ELF machine " + std::to_string(HostMachine));
    }
    if (header.e_type != ET_DYN) {
        throw ElfFormatError("is not a shared object (ELF type " + std::to_string(header.e_type) + ")");
    }
}

class SectionReader {
public:
    SectionReader(std::span<const std::uint8_t> bytes, const Header& header) : _bytes(bytes) {
        if (header.e_shoff == 0) return;
        if (header.e_shentsize != sizeof(Section) || !Inside(bytes.size(), header.e_shoff, sizeof(Section))) {
            throw ElfFormatError("is truncated: its section table lies outside the image");
        }
        _offset = header.e_shoff;
        const Section first = ReadAt<Section>(bytes, _offset);
        // Extended numbering: counts that do not fit the header live in the first section.
        _count = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
        std::uint64_t namesIndex = header.e_shstrndx == SHN_XINDEX ? first.sh_link : header.e_shstrndx;
        if (_count > (bytes.size() - _offset) / sizeof(Section)) {
            throw ElfFormatError("is truncated: its section table lies outside the image");
        }
        if (namesIndex != SHN_UNDEF && namesIndex < _count) _names = Contents(At(namesIndex));
    }

    std::uint64_t Count() const { return _count; }
    Section At(std::uint64_t index) const {
        return ReadAt<Section>(_bytes, _offset + index * sizeof(Section));
    }

    std::span<const std::uint8_t> Contents(const Section& section) const {
        if (section.sh_type == SHT_NOBITS) return {};
        if (!Inside(_bytes.size(), section.sh_offset, section.sh_size)) {
            throw ElfFormatError("is truncated: a section runs past the end of the image");
        }
        return _bytes.subspan(section.sh_offset, section.sh_size);
    }

    std::string_view Name(const Section& section) const {
        if (section.sh_name >= _names.size()) return {};
        const auto* start = reinterpret_cast<const char*>(_names.data()) + section.sh_name;
        const void* end = std::memchr(start, '\0', _names.size() - section.sh_name);
        return end == nullptr ? std::string_view()
                              : std::string_view(start, static_cast<const char*>(end) - start);
    }

private:
    std::span<const std::uint8_t> _bytes;
    std::uint64_t _offset = 0;
    std::uint64_t _count = 0;
    std::span<const std::uint8_t> _names;
};

bool IsDebugSection(std::string_view name, const Section& section) {
    if (section.sh_type == SHT_NOBITS || section.sh_size == 0) return false;
    return name.starts_with(".debug_") || name.starts_with(".zdebug_") || section.sh_type == SHT_SYMTAB;
}

// An image stripped of its section table still has its segments: executable ones carry the code and
// the note segment the build-id.
void ReadSegments(std::span<const std::uint8_t> bytes, const Header& header, ElfFacts& facts) {
    if (header.e_phoff == 0 || header.e_phentsize != sizeof(Segment) ||
        !Inside(bytes.size(), header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(Segment))) {
        return;
    }
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        const Segment segment = ReadAt<Segment>(bytes, header.e_phoff + i * sizeof(Segment));
        if (!Inside(bytes.size(), segment.p_offset, segment.p_filesz)) continue;
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0 && segment.p_filesz > 0) {
            facts.CarriesCode = true;
        }
        if (segment.p_type == PT_NOTE && facts.BuildId.empty()) {
            auto id = FindBuildIdNote(bytes.subspan(segment.p_offset, segment.p_filesz),
                                      NoteAlignment(segment.p_align));
            facts.BuildId.assign(id.begin(), id.end());
        }
    }
}

}  // namespace

bool HasElfMagic(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= SELFMAG && std::memcmp(bytes.data(), ELFMAG, SELFMAG) == 0;
}

ElfFacts ReadElfImage(std::span<const std::uint8_t> bytes) {
    if (!HasElfMagic(bytes)) throw ElfFormatError("is not an ELF file");
    if (bytes.size() < sizeof(Header)) throw ElfFormatError("is truncated: it ends inside the ELF header");
    const Header header = ReadAt<Header>(bytes, 0);
    CheckHeader(header);

    ElfFacts facts;
    const SectionReader sections(bytes, header);
    for (std::uint64_t i = 0; i < sections.Count(); ++i) {
        const Section section = sections.At(i);
        const std::span<const std::uint8_t> contents = sections.Contents(section);
        if ((section.sh_flags & SHF_EXECINSTR) != 0 && !contents.empty()) facts.CarriesCode = true;
        if (IsDebugSection(sections.Name(section), section)) facts.CarriesDebugInfo = true;
        if (section.sh_type == SHT_NOTE && facts.BuildId.empty()) {
            auto id = FindBuildIdNote(contents, NoteAlignment(section.sh_addralign));
            facts.BuildId.assign(id.begin(), id.end());
        }
    }
    if (sections.Count() == 0) ReadSegments(bytes, header, facts);
    return facts;
}

std::span<const std::uint8_t> FindBuildIdNote(std::span<const std::uint8_t> notes,
                                              std::size_t alignment) noexcept {
    auto padded = [alignment](std::uint64_t size) { return (size + alignment - 1) / alignment * alignment; };
    std::size_t offset = 0;
    while (notes.size() - offset >= sizeof(ElfW(Nhdr))) {
        const auto note = ReadAt<ElfW(Nhdr)>(notes, offset);
        offset += sizeof(ElfW(Nhdr));
        const std::uint64_t nameSize = padded(note.n_namesz);
        const std::uint64_t descriptorSize = padded(note.n_descsz);
        if (!Inside(notes.size(), offset, nameSize) ||
            !Inside(notes.size(), offset + nameSize, descriptorSize)) {
            return {};
        }
        const bool isGnu = note.n_namesz == 4 && std::memcmp(notes.data() + offset, "GNU", 4) == 0;
        if (isGnu && note.n_type == NT_GNU_BUILD_ID) return notes.subspan(offset + nameSize, note.n_descsz);
        offset += nameSize + descriptorSize;
    }
    return {};
}

std::string HexText(std::span<const std::uint8_t> bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        text.push_back(Digits[byte >> 4]);
        text.push_back(Digits[byte & 0x0f]);
    }
    return text;
}

}  // namespace platform::codeloader
