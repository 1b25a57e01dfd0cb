// ElfSections: the bounds-checked reading of an ELF image's header and section table that the
// code loader's ELF readers share. Every offset and size is checked against the image before it
// is followed; a failure is an ElfFormatError whose text continues a subject ("module image ").
// Internal to the code loader; pure, any thread.
#pragma once

#include <link.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "platform/codeloader/ElfImage.h"

namespace platform::codeloader::elf {

using Header = ElfW(Ehdr);
using Section = ElfW(Shdr);
using Segment = ElfW(Phdr);

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
inline constexpr unsigned char HostByteOrder = ELFDATA2LSB;
#else
inline constexpr unsigned char HostByteOrder = ELFDATA2MSB;
#endif
inline constexpr unsigned char HostClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

// True when [offset, offset + size) lies inside an image of `total` bytes, without overflow.
inline bool Inside(std::size_t total, std::uint64_t offset, std::uint64_t size) {
    return offset <= total && size <= total - offset;
}

template <class T>
T ReadAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The NUL-terminated text at `offset` of a string table; empty when it lies outside or has no end.
inline std::string_view StringAt(std::span<const std::uint8_t> table, std::uint64_t offset) {
    if (offset >= table.size()) return {};
    const auto* start = reinterpret_cast<const char*>(table.data()) + offset;
    const void* end = std::memchr(start, '\0', table.size() - offset);
    return end == nullptr ? std::string_view()
                          : std::string_view(start, static_cast<const char*>(end) - start);
}

// Refuses an image of another ELF class, byte order or machine than this host's.
inline void CheckMachine(const Header& header) {
    if (header.e_ident[EI_CLASS] != HostClass || header.e_ident[EI_DATA] != HostByteOrder) {
        throw ElfFormatError("is not built for this machine (ELF class " +
                             std::to_string(header.e_ident[EI_CLASS]) + ", byte order " +
                             std::to_string(header.e_ident[EI_DATA]) + ")");
    }
    if (header.e_machine != HostMachine) {
        throw ElfFormatError("is built for ELF machine " + std::to_string(header.e_machine) +
                             ", this host is ELF machine " + std::to_string(HostMachine));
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

    std::string_view Name(const Section& section) const { return StringAt(_names, section.sh_name); }

private:
    std::span<const std::uint8_t> _bytes;
    std::uint64_t _offset = 0;
    std::uint64_t _count = 0;
    std::span<const std::uint8_t> _names;
};

}  // namespace platform::codeloader::elf
