/*
 * Rewrites an ELF image so that its debug sections change between plain and zlib-compressed
 * contents, returning a new byte vector and leaving the input untouched. Both public directions
 * run through one function, which validates the image, plans a replacement for each section to be
 * changed, copies the bytes before the first of them, and lays out the sections after that point
 * again. Program headers are then patched by how far their sections moved, and the section table
 * is written at the end with the ELF header pointing to it. Planning must come before layout,
 * since layout overwrites the offsets in the section table; the plan keeps the original headers
 * for later steps.
 */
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

// Copies through memcpy because the image is a plain byte span, where an offset need not suit T's
// alignment. The caller must have checked that sizeof(T) bytes lie at `offset`; nothing is checked
// here.
template <class T>
T ReadAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Overwrites bytes that already exist, so the vector must have been resized to cover `offset` +
// sizeof(T) first.
template <class T>
void WriteAt(std::vector<std::uint8_t>& bytes, std::size_t offset, const T& value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// Rounds up to a multiple of `alignment`: 13 with alignment 8 gives 20 / 8 * 8 = 16, and 16 stays
// 16. ELF uses both 0 and 1 for "no alignment", and the early return also keeps 0 away from the
// division.
std::size_t AlignUp(std::size_t offset, std::uint64_t alignment) {
    if (alignment <= 1) return offset;
    return (offset + alignment - 1) / alignment * alignment;
}

// A SHT_NOBITS section such as .bss states a size but occupies no bytes in the file, so its offset
// and size must not be used to slice the image.
bool HasContents(const Section& section) { return section.sh_type != SHT_NOBITS && section.sh_size > 0; }

// An offset outside the string table gives an empty name, and strnlen stops at the table's end
// when the last name has no terminator. The view points into the image and lives no longer than
// it.
std::string_view NameOf(std::span<const std::uint8_t> names, const Section& section) {
    if (section.sh_name >= names.size()) return {};
    const auto* start = reinterpret_cast<const char*>(names.data()) + section.sh_name;
    return {start, strnlen(start, names.size() - section.sh_name)};
}

// Sections with SHF_ALLOC are left alone whatever their name, because they are part of the loaded
// memory image and their bytes must stay as the program expects them.
bool IsDebugSection(std::string_view name, const Section& section) {
    return name.starts_with(".debug_") && HasContents(section) && (section.sh_flags & SHF_ALLOC) == 0;
}

bool IsCompressed(const Section& section) { return (section.sh_flags & SHF_COMPRESSED) != 0; }

// A debug section larger than this is not one the example or any game module has: refused rather
// than inflated.
constexpr std::uint64_t MaxInflatedSection = std::uint64_t{1} << 30;

// The section's compression header and zlib stream, or nothing when that is not smaller.
std::optional<std::vector<std::uint8_t>> Compressed(std::span<const std::uint8_t> contents,
                                                    const Section& section) {
    // compressBound gives the worst-case stream size, so incompressible input still fits.
    // compress2 then replaces `length` with the size actually written.
    uLongf length = compressBound(contents.size());
    std::vector<std::uint8_t> result(sizeof(CompressionHeader) + length);
    const int status = compress2(result.data() + sizeof(CompressionHeader), &length, contents.data(),
                                 contents.size(), Z_BEST_COMPRESSION);
    if (status != Z_OK)
        throw std::runtime_error("zlib could not compress a debug section (" + std::to_string(status) + ")");
    result.resize(sizeof(CompressionHeader) + length);
    // The header counts against the gain. With the 24-byte header of 64-bit ELF, a 1000-byte
    // section whose stream takes 976 bytes comes to 1000 and is left plain.
    if (result.size() >= contents.size()) return std::nullopt;
    CompressionHeader header{};
    header.ch_type = ELFCOMPRESS_ZLIB;
    // Readers need the plain size and alignment to restore the section, and the section header is
    // about to lose both: LayOutFrom replaces them with those of the compressed bytes.
    header.ch_size = section.sh_size;
    header.ch_addralign = section.sh_addralign;
    WriteAt(result, 0, header);
    return result;
}

// The contents of a zlib-compressed section, or nothing for another compression.
std::optional<std::vector<std::uint8_t>> Decompressed(std::span<const std::uint8_t> contents) {
    if (contents.size() < sizeof(CompressionHeader))
        throw std::runtime_error("a compressed debug section is cut short");
    const auto header = ReadAt<CompressionHeader>(contents, 0);
    if (header.ch_type != ELFCOMPRESS_ZLIB) return std::nullopt;
    // The claimed size comes from the file and decides the allocation below, so it is limited
    // before any memory is taken.
    if (header.ch_size > MaxInflatedSection)
        throw std::runtime_error("a compressed debug section claims " + std::to_string(header.ch_size) +
                                 " bytes");
    std::vector<std::uint8_t> result(header.ch_size);
    uLongf length = result.size();
    const auto stream = contents.subspan(sizeof(CompressionHeader));
    const int status = uncompress(result.data(), &length, stream.data(), stream.size());
    // uncompress reports Z_OK for a stream that ends early and lowers `length` to what it
    // produced, so the size has to be compared as well. A stream longer than claimed fails through
    // the status instead.
    if (status != Z_OK || length != result.size())
        throw std::runtime_error("zlib could not decompress a debug section (" + std::to_string(status) +
                                 ")");
    return result;
}

// The direction of the whole run; one run never mixes the two.
enum class Change { Compress, Decompress };

// A section with contents, in file order, and what replaces its contents when it is changed.
struct Placed {
    std::size_t Index;
    Section Original;
    std::optional<std::vector<std::uint8_t>> Replacement;
};

// The section headers are copies that LayOutFrom edits in place, while Names still points into the
// original image. Names stays empty when the image has no usable name table, and then no section
// counts as a debug section.
struct SectionTable {
    std::vector<Section> Sections;
    std::span<const std::uint8_t> Names;
};

// ReadElfImage has checked that the table and every section's contents lie inside the image.
SectionTable ReadSectionTable(std::span<const std::uint8_t> image, const Header& header) {
    // ELF's extended numbering: when the count does not fit e_shnum, that field is 0 and the real
    // count is in sh_size of section 0. With no section table either, the count is 0.
    const std::size_t count = header.e_shnum != 0   ? header.e_shnum
                              : header.e_shoff != 0 ? ReadAt<Section>(image, header.e_shoff).sh_size
                                                    : 0;
    SectionTable table{std::vector<Section>(count), {}};
    for (std::size_t i = 0; i < count; ++i)
        table.Sections[i] = ReadAt<Section>(image, header.e_shoff + i * sizeof(Section));
    // The same scheme for the name table's index: SHN_XINDEX says that the real index is in
    // sh_link of section 0.
    const std::size_t namesIndex =
        header.e_shstrndx == SHN_XINDEX && count > 0 ? table.Sections[0].sh_link : header.e_shstrndx;
    if (namesIndex != SHN_UNDEF && namesIndex < count && HasContents(table.Sections[namesIndex]))
        table.Names = image.subspan(table.Sections[namesIndex].sh_offset, table.Sections[namesIndex].sh_size);
    return table;
}

// Starts at index 1, since section 0 is ELF's reserved null entry. Unchanged sections are listed
// too, because those after the first changed one have to move with it.
std::vector<Placed> PlanInFileOrder(std::span<const std::uint8_t> image, const SectionTable& table,
                                    Change change) {
    std::vector<Placed> placed;
    for (std::size_t i = 1; i < table.Sections.size(); ++i) {
        const Section& section = table.Sections[i];
        if (!HasContents(section)) continue;
        Placed entry{i, section, std::nullopt};
        const auto contents = image.subspan(section.sh_offset, section.sh_size);
        // Compressing picks sections without the flag and decompressing those with it, so a
        // section already in the wanted form gets no replacement. A replacement can still be
        // absent afterwards, when compression gains nothing or the stream is not zlib.
        if (IsDebugSection(NameOf(table.Names, section), section) &&
            IsCompressed(section) == (change == Change::Decompress)) {
            entry.Replacement =
                change == Change::Compress ? Compressed(contents, section) : Decompressed(contents);
        }
        placed.push_back(std::move(entry));
    }
    // The section table need not follow file order, and layout appends in this order. The index
    // breaks ties, so equal offsets give the same result on each run.
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.Original.sh_offset != b.Original.sh_offset ? a.Original.sh_offset < b.Original.sh_offset
                                                            : a.Index < b.Index;
    });
    return placed;
}

// Appends each section from `first` on to `result`, aligned, and updates its header in `sections`.
// Returns how far each section moved, by section index.
std::vector<std::int64_t> LayOutFrom(std::span<const std::uint8_t> image, std::span<const Placed> fromFirst,
                                     Change change, std::vector<Section>& sections,
                                     std::vector<std::uint8_t>& result) {
    // Sections that are not laid out again, those in the prefix among them, keep a shift of 0.
    std::vector<std::int64_t> shift(sections.size(), 0);
    for (const Placed& entry : fromFirst) {
        Section& section = sections[entry.Index];
        const std::span<const std::uint8_t> contents =
            entry.Replacement ? std::span<const std::uint8_t>(*entry.Replacement)
                              : image.subspan(section.sh_offset, section.sh_size);
        // The compression header has to be aligned for its own type in compressed form;
        // decompressing brings back the alignment stored in that header. It is read through
        // sh_offset, which still holds the old position until it is overwritten below.
        std::uint64_t alignment = section.sh_addralign;
        if (entry.Replacement) {
            alignment = change == Change::Compress
                            ? alignof(CompressionHeader)
                            : ReadAt<CompressionHeader>(image.subspan(section.sh_offset), 0).ch_addralign;
        }
        // With 1003 bytes written and alignment 8, the section starts at 1008 after five zero
        // bytes. If it was at 5000 before, its shift is -3992.
        const std::size_t offset = AlignUp(result.size(), alignment);
        result.resize(offset);
        result.insert(result.end(), contents.begin(), contents.end());
        shift[entry.Index] = static_cast<std::int64_t>(offset) - static_cast<std::int64_t>(section.sh_offset);
        section.sh_offset = offset;
        section.sh_size = contents.size();
        if (entry.Replacement) {
            section.sh_flags = change == Change::Compress ? section.sh_flags | SHF_COMPRESSED
                                                          : section.sh_flags & ~std::uint64_t{SHF_COMPRESSED};
            section.sh_addralign = alignment;
        }
    }
    return shift;
}

// A segment with file contents past the kept prefix moves with the section that holds its start.
// The program headers lie inside the kept prefix of `result`.
void MoveSegments(std::span<const std::uint8_t> image, const Header& header, std::span<const Placed> placed,
                  std::size_t prefixEnd, std::span<const std::int64_t> shift,
                  std::vector<std::uint8_t>& result) {
    // Only p_offset changes, never the segment's sizes. A segment at 4100 inside a section that
    // moved from 4096 to 3000 gets a shift of -1096 and ends at 3004.
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        const std::size_t at = header.e_phoff + i * sizeof(Segment);
        Segment segment = ReadAt<Segment>(image, at);
        if (segment.p_filesz == 0 || segment.p_offset < prefixEnd) continue;
        // Compares with the original headers, since segment offsets still describe the old layout.
        // Subtracting after the first test avoids the overflow that adding offset and size could
        // cause.
        const auto holder = std::find_if(placed.begin(), placed.end(), [&segment](const Placed& entry) {
            return segment.p_offset >= entry.Original.sh_offset &&
                   segment.p_offset - entry.Original.sh_offset < entry.Original.sh_size;
        });
        if (holder == placed.end()) continue;
        segment.p_offset =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(segment.p_offset) + shift[holder->Index]);
        WriteAt(result, at, segment);
    }
}

// Tells whether the program headers end at or before `offset`, so that the copied prefix holds
// them whole. Ten 56-byte headers at 64 end at 624: offset 624 passes and 623 does not. The size
// is compared with the distance, so no sum can overflow.
bool SegmentTableBefore(const Header& header, std::uint64_t offset) {
    return header.e_phnum == 0 ||
           (header.e_phoff <= offset &&
            std::uint64_t{header.e_phnum} * sizeof(Segment) <= offset - header.e_phoff);
}

std::vector<std::uint8_t> ChangeDebugSections(std::span<const std::uint8_t> image, Change change) {
    try {
        // Called for its checks alone. The reads below take offsets from the headers without
        // testing them again, so this must come first.
        platform::codeloader::ReadElfImage(image);
    } catch (const platform::codeloader::ElfFormatError&) {
        return {image.begin(), image.end()};
    }
    const Header header = ReadAt<Header>(image, 0);
    SectionTable table = ReadSectionTable(image, header);
    const std::vector<Placed> placed = PlanInFileOrder(image, table, change);
    const auto first =
        std::find_if(placed.begin(), placed.end(), [](const Placed& p) { return p.Replacement.has_value(); });
    if (first == placed.end() || !SegmentTableBefore(header, first->Original.sh_offset))
        return {image.begin(), image.end()};

    // Everything before the first compressed section, the headers among it, stays where it was.
    const std::size_t prefixEnd = first->Original.sh_offset;
    std::vector<std::uint8_t> result(image.begin(), image.begin() + prefixEnd);
    const std::vector<std::int64_t> shift =
        LayOutFrom(image, std::span(placed).subspan(first - placed.begin()), change, table.Sections, result);
    MoveSegments(image, header, placed, prefixEnd, shift, result);

    // e_shnum and e_shstrndx stay valid because no section is added, removed or reordered. Section
    // 0 is written back unchanged, which preserves extended numbering where it is used.
    Header newHeader = header;
    newHeader.e_shoff = AlignUp(result.size(), alignof(Section));
    result.resize(newHeader.e_shoff + table.Sections.size() * sizeof(Section));
    for (std::size_t i = 0; i < table.Sections.size(); ++i)
        WriteAt(result, newHeader.e_shoff + i * sizeof(Section), table.Sections[i]);
    WriteAt(result, 0, newHeader);
    return result;
}

}  // namespace

std::vector<std::uint8_t> CompressDebugSections(std::span<const std::uint8_t> image) {
    return ChangeDebugSections(image, Change::Compress);
}

std::vector<std::uint8_t> DecompressDebugSections(std::span<const std::uint8_t> image) {
    return ChangeDebugSections(image, Change::Decompress);
}

// Accepts input in either form: sections already in `form` pass through, so the caller need not
// know how the symbol image was built.
std::vector<std::uint8_t> ShippedSymbolImage(std::span<const std::uint8_t> image, SymbolSections form) {
    return form == SymbolSections::Plain ? DecompressDebugSections(image) : CompressDebugSections(image);
}

}  // namespace game::packages::pack
