/*
 * Finds the build-id of the loaded object that contains an address. The dynamic linker's object
 * list is walked with Visit, which carries the address in and the id out through a Search; the
 * result is empty when no object matches or the match has no id.
 */
#include "platform/codeloader/BuildFingerprint.h"

#include <link.h>

#include <span>

#include "platform/codeloader/ElfImage.h"

namespace platform::codeloader {

namespace {

struct Search {
    std::uintptr_t Address;
    std::vector<std::uint8_t> BuildId;
};

bool Contains(const dl_phdr_info& object, std::uintptr_t address) {
    for (ElfW(Half) i = 0; i < object.dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = object.dlpi_phdr[i];
        const std::uintptr_t start = object.dlpi_addr + segment.p_vaddr;
        // Subtracting avoids overflow in start + size. For start 0x1000 and size 0x200, 0x11ff is
        // inside and 0x1200 is not.
        if (segment.p_type == PT_LOAD && address >= start && address - start < segment.p_memsz) return true;
    }
    return false;
}

int Visit(dl_phdr_info* object, std::size_t, void* data) {
    auto& search = *static_cast<Search*>(data);
    if (!Contains(*object, search.Address)) return 0;
    for (ElfW(Half) i = 0; i < object->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = object->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE) continue;
        const std::span notes(reinterpret_cast<const std::uint8_t*>(object->dlpi_addr + segment.p_vaddr),
                              segment.p_memsz);
        const auto id = FindBuildIdNote(notes, segment.p_align == 8 ? 8 : 4);
        if (!id.empty()) {
            search.BuildId.assign(id.begin(), id.end());
            break;
        }
    }
    // Non-zero ends the walk, with or without an id, since the owning object has been found.
    return 1;
}

}  // namespace

std::vector<std::uint8_t> BuildFingerprintOf(const void* address) {
    Search search{reinterpret_cast<std::uintptr_t>(address), {}};
    dl_iterate_phdr(Visit, &search);
    return std::move(search.BuildId);
}

}  // namespace platform::codeloader
