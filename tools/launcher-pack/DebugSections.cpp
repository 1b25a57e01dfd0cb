#include "tools/launcher-pack/DebugSections.h"

#include <link.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "platform/codeloader/ElfImage.h"

namespace game::packages::pack {

namespace {

using Header = ElfW(Ehdr);
using Section = ElfW(Shdr);
using Segment = ElfW(Phdr);
using CompressionHeader = ElfW(Chdr);

template <class T>
T ReadAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

template <class T>
void WriteAt(std::vector<std::uint8_t>& bytes, std::size_t offset, const T& value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

std::size_t AlignUp(std::size_t offset, std::uint64_t alignment) {
    if (alignment <= 1) return offset;
    return (offset + alignment - 1) / alignment * alignment;
}

bool HasContents(const Section& section) { return section.sh_type != SHT_NOBITS && section.sh_size > 0; }

std::string_view NameOf(std::span<const std::uint8_t> names, const Section& section) {
    if (section.sh_name >= names.size()) return {};
    const auto* start = reinterpret_cast<const char*>(names.data()) + section.sh_name;
    return {start, strnlen(start, names.size() - section.sh_name)};
}

bool IsUncompressedDebugSection(std::string_view name, const Section& section) {
    return name.starts_with(".debug_") && HasContents(section) && (section.sh_flags & SHF_COMPRESSED) == 0 &&
           (section.sh_flags & SHF_ALLOC) == 0;
}

// The section's compression header and zlib stream, or nothing when that is not smaller.
std::optional<std::vector<std::uint8_t>> Compressed(std::span<const std::uint8_t> contents,
                                                    const Section& section) {
    uLongf length = compressBound(contents.size());
    std::vector<std::uint8_t> result(sizeof(CompressionHeader) + length);
    const int status = compress2(result.data() + sizeof(CompressionHeader), &length, contents.data(),
                                 contents.size(), Z_BEST_COMPRESSION);
    if (status != Z_OK)
        throw std::runtime_error("zlib could not compress a debug section (" + std::to_string(status) + ")");
    result.resize(sizeof(CompressionHeader) + length);
    if (result.size() >= contents.size()) return std::nullopt;
    CompressionHeader header{};
    header.ch_type = ELFCOMPRESS_ZLIB;
    header.ch_size = section.sh_size;
    header.ch_addralign = section.sh_addralign;
    WriteAt(result, 0, header);
    return result;
}

struct Placed {
    std::size_t Index;
    Section Original;
    std::optional<std::vector<std::uint8_t>> Replacement;
};

}  // namespace

std::vector<std::uint8_t> CompressDebugSections(std::span<const std::uint8_t> image) {
    try {
        platform::codeloader::ReadElfImage(image);
    } catch (const platform::codeloader::ElfFormatError&) {
        return {image.begin(), image.end()};
    }
    const Header header = ReadAt<Header>(image, 0);
    const std::size_t count = header.e_shnum != 0   ? header.e_shnum
                              : header.e_shoff != 0 ? ReadAt<Section>(image, header.e_shoff).sh_size
                                                    : 0;
    std::vector<Section> sections(count);
    for (std::size_t i = 0; i < count; ++i)
        sections[i] = ReadAt<Section>(image, header.e_shoff + i * sizeof(Section));
    const std::size_t namesIndex =
        header.e_shstrndx == SHN_XINDEX && count > 0 ? sections[0].sh_link : header.e_shstrndx;
    std::span<const std::uint8_t> names;
    if (namesIndex != SHN_UNDEF && namesIndex < count && HasContents(sections[namesIndex]))
        names = image.subspan(sections[namesIndex].sh_offset, sections[namesIndex].sh_size);

    std::vector<Placed> placed;
    for (std::size_t i = 1; i < count; ++i) {
        const Section& section = sections[i];
        if (!HasContents(section)) continue;
        Placed entry{i, section, std::nullopt};
        if (IsUncompressedDebugSection(NameOf(names, section), section))
            entry.Replacement = Compressed(image.subspan(section.sh_offset, section.sh_size), section);
        placed.push_back(std::move(entry));
    }
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.Original.sh_offset != b.Original.sh_offset ? a.Original.sh_offset < b.Original.sh_offset
                                                            : a.Index < b.Index;
    });
    const auto first =
        std::find_if(placed.begin(), placed.end(), [](const Placed& p) { return p.Replacement.has_value(); });
    const std::size_t segmentsEnd = header.e_phoff + std::size_t{header.e_phnum} * sizeof(Segment);
    if (first == placed.end() || (header.e_phnum > 0 && segmentsEnd > first->Original.sh_offset))
        return {image.begin(), image.end()};

    // Everything before the first compressed section, headers and segments' contents among it,
    // stays where it was.
    std::vector<std::uint8_t> result(image.begin(), image.begin() + first->Original.sh_offset);
    std::vector<std::int64_t> shift(count, 0);
    for (auto entry = first; entry != placed.end(); ++entry) {
        Section& section = sections[entry->Index];
        const std::span<const std::uint8_t> contents =
            entry->Replacement ? std::span<const std::uint8_t>(*entry->Replacement)
                               : image.subspan(section.sh_offset, section.sh_size);
        const std::uint64_t alignment =
            entry->Replacement ? alignof(CompressionHeader) : section.sh_addralign;
        const std::size_t offset = AlignUp(result.size(), alignment);
        result.resize(offset);
        result.insert(result.end(), contents.begin(), contents.end());
        shift[entry->Index] =
            static_cast<std::int64_t>(offset) - static_cast<std::int64_t>(section.sh_offset);
        section.sh_offset = offset;
        section.sh_size = contents.size();
        if (entry->Replacement) {
            section.sh_flags |= SHF_COMPRESSED;
            section.sh_addralign = alignment;
        }
    }

    // A segment with file contents past the kept prefix moves with the section that holds its start.
    Header newHeader = header;
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        const std::size_t at = header.e_phoff + i * sizeof(Segment);
        Segment segment = ReadAt<Segment>(image, at);
        if (segment.p_filesz == 0 || segment.p_offset < first->Original.sh_offset) continue;
        for (const Placed& entry : placed) {
            const Section& original = entry.Original;
            if (segment.p_offset >= original.sh_offset &&
                segment.p_offset < original.sh_offset + original.sh_size) {
                segment.p_offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(segment.p_offset) +
                                                              shift[entry.Index]);
                break;
            }
        }
        WriteAt(result, at, segment);
    }
    newHeader.e_shoff = AlignUp(result.size(), alignof(Section));
    result.resize(newHeader.e_shoff + count * sizeof(Section));
    for (std::size_t i = 0; i < count; ++i)
        WriteAt(result, newHeader.e_shoff + i * sizeof(Section), sections[i]);
    WriteAt(result, 0, newHeader);
    return result;
}

}  // namespace game::packages::pack
