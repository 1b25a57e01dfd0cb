// CodeLoader: loads the game's code modules and finds them by name.
//
// This is the one interface the launcher uses, so that a backend other than the dynamic linker could
// take its place. A module is loaded either from a module image and a symbol image (a code package,
// on a device) or by its name from the modules the editor already has. The loader owns every module
// it loads; the references it returns stay valid until the loader is destroyed, which unloads the
// modules in the reverse order of loading. A module is loaded once: asking for it again returns the
// module already loaded.
//
// Main thread only: loading runs the module's initialisers, which may touch the engine. The one
// exception is CreateModuleImage, which only makes memory and may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/codeloader/CodeModule.h"
#include "platform/codeloader/ModuleImageBuffer.h"

namespace platform::codeloader {

class CodeLoader {
public:
    virtual ~CodeLoader() = default;

    // Loads the module in `moduleImage` after checking that `symbolImage` is its separate debug file
    // (same GNU build-id), and keeps the symbol image for debuggers. The module's name comes from its
    // reflection table. An image whose build-id is already loaded returns that module. Failure texts
    // name the module by its name note (ModuleNameNote.h) when the image has one, and a symbol the
    // dynamic linker could not bind both mangled and demangled.
    // On success returns the loaded module; on failure throws InvalidModuleError (not a shared object
    // for this machine, no build-id, refused by the dynamic linker, no or bad reflection table, a
    // table that names another module than the image's name note, a module of that name loaded
    // from another build), InvalidSymbolImageError (not an ELF file, not a
    // debug file, no or another build-id) or CodeLoaderError (a failing system call), and has loaded
    // nothing.
    virtual CodeModule& LoadFromImages(std::span<const std::uint8_t> moduleImage,
                                       std::span<const std::uint8_t> symbolImage) = 0;

    // Writable room for a module image of `length` bytes, for the caller to fill and hand to
    // LoadFromImage. On failure throws CodeLoaderError (a failing system call).
    virtual std::unique_ptr<ModuleImageBuffer> CreateModuleImage(std::size_t length) = 0;

    // LoadFromImages with the module image in a buffer from this loader's CreateModuleImage, which
    // it takes over, with the same checks and the same outcomes. A buffer from elsewhere throws
    // std::invalid_argument.
    virtual CodeModule& LoadFromImage(std::unique_ptr<ModuleImageBuffer> moduleImage,
                                      std::span<const std::uint8_t> symbolImage) = 0;

    // The editor's lookup: the loaded module of that name, or else the module of that name among the
    // modules the editor already has. On success returns the module; on failure throws
    // ModuleNotFoundError (no such module) or InvalidModuleError (it exists but cannot be loaded, or
    // its reflection table names another module).
    virtual CodeModule& LoadByName(std::string_view name) = 0;

    // The loaded module of that name, or null.
    virtual CodeModule* FindLoaded(std::string_view name) noexcept = 0;
};

}  // namespace platform::codeloader
