// DebugSections: a symbol image with its DWARF sections compressed, as `objcopy
// --compress-debug-sections=zlib` writes it, without running objcopy.
//
// A compressed section keeps its name (".debug_info") and gets the SHF_COMPRESSED flag and an ELF
// compression header (the gABI's zlib form), which debuggers and readelf decompress as they read
// the section; the build-id note, the symbol table and every other section are kept byte for
// byte, so the image is still the module's separate debug file under the same build-id. A section
// that is already compressed, or that zlib does not make smaller, is kept as it is. Sections before
// the first compressed one keep their offsets; the rest, and the section table, are laid out
// after it again with their alignments.
//
// Bytes that are not an ELF file ReadElfImage (platform/codeloader/ElfImage.h) reads, and an image
// whose program headers lie after its first debug section, are returned as they are. Pure
// function; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace game::packages::pack {

// On success returns the image with every uncompressed ".debug_*" section compressed (a copy of
// `image` when there is nothing to compress); on failure (zlib refusing) throws std::runtime_error.
std::vector<std::uint8_t> CompressDebugSections(std::span<const std::uint8_t> image);

}  // namespace game::packages::pack
