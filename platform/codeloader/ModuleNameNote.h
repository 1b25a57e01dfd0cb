// ModuleNameNote: the ELF note in which a code module carries its name, so that a tool or the
// loader can tell which module an image is without running any of its code.
//
// CODELOADER_EXPORT_MODULE writes the note from the same name it puts in the reflection table, and
// the loader refuses a module whose note and table disagree, so the note can be trusted as the
// table's name. An image without the note (built some other way) is still loadable; it is then
// known by its build-id alone until its table has been read.
//
// Layout, in the host's byte order, as every ELF note (4-byte alignment):
//
//   u32 owner size   11 ("CodeModule" and its NUL)
//   u32 name size    length of the module name plus its NUL
//   u32 type         ModuleNameNoteType
//   owner            "CodeModule\0", padded with zeros to 12 bytes
//   name             the module name and its NUL, padded with zeros to a multiple of 4
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::codeloader {

inline constexpr char ModuleNameNoteOwner[] = "CodeModule";
inline constexpr std::uint32_t ModuleNameNoteType = 1;
inline constexpr const char* ModuleNameNoteSection = ".note.codemodule";

constexpr std::size_t NotePadded(std::size_t size) { return (size + 3) / 4 * 4; }

template <std::size_t NameSize>
struct ModuleNameNote {
    std::uint32_t OwnerSize;
    std::uint32_t NameLength;
    std::uint32_t Type;
    char Owner[NotePadded(sizeof(ModuleNameNoteOwner))];
    char Name[NotePadded(NameSize)];
};

template <std::size_t NameSize>
constexpr ModuleNameNote<NameSize> MakeModuleNameNote(const char (&name)[NameSize]) {
    ModuleNameNote<NameSize> note{sizeof(ModuleNameNoteOwner), NameSize, ModuleNameNoteType, {}, {}};
    for (std::size_t i = 0; i < sizeof(ModuleNameNoteOwner); ++i) note.Owner[i] = ModuleNameNoteOwner[i];
    for (std::size_t i = 0; i < NameSize; ++i) note.Name[i] = name[i];
    return note;
}

}  // namespace platform::codeloader
