// ElfImage: what the code loader reads from an ELF file held in memory before it trusts it: that it
// is a shared object for this machine, its GNU build-id, and whether it is a separate debug file.
//
// The bytes are untrusted (they come from a download or a cache file): every offset and size is
// checked against the image before it is followed. Only the host's own ELF class, byte order and
// machine are accepted, since nothing else can be loaded into this process. Pure functions; any
// thread.
#pragma once

#include <elf.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::codeloader {

#if defined(__x86_64__)
inline constexpr std::uint16_t HostMachine = EM_X86_64;
#elif defined(__aarch64__)
inline constexpr std::uint16_t HostMachine = EM_AARCH64;
#elif defined(__arm__)
inline constexpr std::uint16_t HostMachine = EM_ARM;
#elif defined(__i386__)
inline constexpr std::uint16_t HostMachine = EM_386;
#elif defined(__riscv)
inline constexpr std::uint16_t HostMachine = EM_RISCV;
#else
#error "the code loader does not know this machine's ELF machine code"
#endif

// An image that is not a readable ELF shared object for this host. The text continues a subject
// ("module image ", "symbol image "): "is not an ELF file", "is truncated: ...".
class ElfFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ElfFacts {
    std::vector<std::uint8_t> BuildId;  // empty when the file has no GNU build-id note
    bool CarriesCode = false;           // an executable section with contents in the file
    bool CarriesDebugInfo = false;      // DWARF sections or a symbol table with contents
    std::string ModuleName;             // from the module's name note; empty when it has none

    // What `objcopy --only-keep-debug` makes: the symbols and DWARF of a module, without its code.
    bool IsSeparateDebugFile() const noexcept { return !CarriesCode && CarriesDebugInfo; }
};

bool HasElfMagic(std::span<const std::uint8_t> bytes) noexcept;

// On success returns the facts of the shared object in `bytes`; on failure throws ElfFormatError.
ElfFacts ReadElfImage(std::span<const std::uint8_t> bytes);

// Finds the first note of that owner and type in a run of ELF notes laid out with `alignment` (4 or
// 8). Returns its descriptor bytes, or an empty span when there is none or the notes are malformed
// before it.
std::span<const std::uint8_t> FindNote(std::span<const std::uint8_t> notes, std::size_t alignment,
                                       std::string_view owner, std::uint32_t type) noexcept;

// The GNU build-id in a run of notes, as FindNote finds it.
std::span<const std::uint8_t> FindBuildIdNote(std::span<const std::uint8_t> notes,
                                              std::size_t alignment) noexcept;

// Lower-case hexadecimal text of the bytes, two digits each.
std::string HexText(std::span<const std::uint8_t> bytes);

}  // namespace platform::codeloader
