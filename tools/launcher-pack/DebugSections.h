// DebugSections: a symbol image with its DWARF sections compressed, as `objcopy
// --compress-debug-sections=zlib` writes it, or decompressed, as `--decompress-debug-sections`
// does, without running objcopy.
//
// A compressed section keeps its name (".debug_info") and gets the SHF_COMPRESSED flag and an ELF
// compression header (the gABI's zlib form), which debuggers and readelf decompress as they read
// the section; the build-id note, the symbol table and every other section are kept byte for
// byte, so the image is still the module's separate debug file under the same build-id. A section
// that is already compressed, or that zlib does not make smaller, is kept as it is. Sections before
// the first changed one keep their offsets; the rest, and the section table, are laid out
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

// The reverse: every zlib-compressed ".debug_*" section back in its plain form, flag and alignment
// as the compression header names them (a copy of `image` when nothing is compressed). On failure
// (a section zlib cannot inflate to its stated size, or one claiming more than 1 GiB) throws
// std::runtime_error.
std::vector<std::uint8_t> DecompressDebugSections(std::span<const std::uint8_t> image);

// The form a release ships symbol images in. Plain sections make the package larger and its
// patches far smaller: compressed sections change almost everywhere after any change, while the
// package's own LZ4 chunks still compress plain ones. Over a fleet with most devices on the
// previous build, plain costs fewer bytes (the README's figures, from patch_bench).
enum class SymbolSections { Plain, Compressed };

// The symbol image in `form`.
std::vector<std::uint8_t> ShippedSymbolImage(std::span<const std::uint8_t> image, SymbolSections form);

}  // namespace game::packages::pack
