// SharedObjectLoader: the CodeLoader that loads code modules as ELF shared objects through the
// dynamic linker.
//
// From images: the module image is written to a memory file (memfd, close-on-exec), sealed, and
// opened as "/proc/self/fd/N" with immediate binding into the global scope, so that Game.Main
// resolves against Game.Core loaded before it and both against the host's exported symbols; a
// module whose symbols cannot all be bound is refused at load time, not at its first call. The
// memory file stays open while the module is loaded: the dynamic linker knows the module by that
// path, and a reused descriptor number would otherwise make it hand back the old module for a new
// image.
//
// The seals (no write, no shrink, no grow, no further seal change) are set after the image is
// written and before the dynamic linker maps it, so the code that runs is the code that was
// verified: the linker maps code straight from the memory file, and without the seals any process
// of the same user could reopen "/proc/<pid>/fd/N" for writing and change a loaded module's code
// under it. Writes through any descriptor or path of a loaded module's memory file fail with EPERM.
// A memory file that cannot be sealed fails the load with CodeLoaderError "could not seal the memory
// file of module image <build-id> against writes: <reason>" before anything is mapped.
// A module image can also be written straight into its memory file: CreateModuleImage gives the
// memory file its length and maps it for writing, and LoadFromImage unmaps it (the seal against
// writes needs that), checks and seals it as above and opens it; that memory file is named
// "module-image", as its build-id is not known when it is made. The whole pages of a part told
// Written leave that mapping at once, on the caller's thread, so that the unmap on the loading
// thread has little left to tear down.
// By name (the editor): "<modules folder>/<name>.so", opened the same way.
//
// The symbol image is checked against the module image (both ELF, the symbol image a separate debug
// file with the same GNU build-id) before any code is loaded, and kept through a SymbolStore on the
// given file system, which removes the image of the module's previous build once the module has
// loaded (with DeferWrites, both after the module has loaded, off the loading thread). Keeping it
// is a courtesy to debuggers: when it fails (a full disk, an I/O error) the
// module loads all the same and the failure costs one warning.
//
// Main thread only, but for CreateModuleImage (any thread, as CodeLoader says; it keeps no state
// and goes through the SystemCalls seam alone). The loader owns its modules and unloads them, newest first,
// when destroyed; the file system and the SystemCalls seam must outlive it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/codeloader/CodeLoader.h"
#include "platform/codeloader/ElfImage.h"
#include "platform/codeloader/SymbolStore.h"
#include "platform/codeloader/SystemCalls.h"
#include "platform/engine/FileSystem.h"

namespace platform::codeloader {

struct SharedObjectLoaderOptions {
    std::string ModulesFolder;  // the editor's modules; empty when there is none (on a device)
    std::string DebugFolder;    // where symbol images are kept by build-id; empty keeps none
    // Receives each warning (a symbol image not kept). Empty: the current engine's log, or the
    // standard error when there is no engine.
    std::function<void(const std::string&)> Warn = {};
    // Runs the symbol store's writes for a module once it has loaded, on whatever thread it
    // chooses, one write after another; every write it was given must have ended before the
    // loader goes. Empty: the image is kept before the module is opened and recorded after, on
    // the loading thread.
    std::function<void(std::function<void()> write)> DeferWrites = {};
};

class SharedObjectLoader final : public CodeLoader {
public:
    static constexpr const char* ModuleFileSuffix = ".so";

    explicit SharedObjectLoader(SharedObjectLoaderOptions options,
                                platform::engine::FileSystem& files = platform::engine::RealFileSystem(),
                                SystemCalls& calls = SystemCalls::Posix());
    ~SharedObjectLoader() override;
    SharedObjectLoader(const SharedObjectLoader&) = delete;
    SharedObjectLoader& operator=(const SharedObjectLoader&) = delete;

    CodeModule& LoadFromImages(std::span<const std::uint8_t> moduleImage,
                               std::span<const std::uint8_t> symbolImage) override;
    std::unique_ptr<ModuleImageBuffer> CreateModuleImage(std::size_t length) override;
    CodeModule& LoadFromImage(std::unique_ptr<ModuleImageBuffer> moduleImage,
                              std::span<const std::uint8_t> symbolImage) override;
    CodeModule& LoadByName(std::string_view name) override;
    CodeModule* FindLoaded(std::string_view name) noexcept override;

    // Where LoadByName looks for the module of that name.
    std::string ModulePath(std::string_view name) const;

private:
    class SharedObject;
    class MemoryFileImage;

    // A fresh, empty memory file that can be sealed; throws CodeLoaderError on failure, naming
    // `what` ("module image <build-id>").
    platform::engine::FileDescriptor CreateMemoryFile(const std::string& name, const std::string& what);
    // The image in a memory file sealed against any change; throws CodeLoaderError on failure.
    platform::engine::FileDescriptor SealedMemoryFile(const std::string& buildId,
                                                      std::span<const std::uint8_t> image);
    void Seal(const platform::engine::FileDescriptor& file, const std::string& buildId);
    // The checks before anything of a module from images is loaded; throws as LoadFromImages.
    static ElfFacts CheckImages(std::span<const std::uint8_t> moduleImage,
                                std::span<const std::uint8_t> symbolImage);
    // Opens the sealed memory file of a checked image and adopts the module.
    CodeModule& OpenSealed(platform::engine::FileDescriptor file, const ElfFacts& module,
                           std::span<const std::uint8_t> symbolImage);
    // Keeps and records the symbol image of a module that has loaded, now or through DeferWrites.
    void StoreSymbols(std::string_view name, std::span<const std::uint8_t> buildId,
                      std::span<const std::uint8_t> symbolImage);
    void KeepSymbols(std::span<const std::uint8_t> buildId, std::span<const std::uint8_t> symbolImage);
    void RecordSymbols(std::string_view name, std::span<const std::uint8_t> buildId);
    void Warn(const std::string& text) const;
    CodeModule* FindLoadedBuild(std::span<const std::uint8_t> buildId) noexcept;
    CodeModule& Adopt(std::unique_ptr<SharedObject> object, const std::string& origin,
                      std::vector<std::uint8_t> buildId, std::string_view expectedName);

    SharedObjectLoaderOptions _options;
    platform::engine::FileSystem& _files;
    SystemCalls& _calls;
    SymbolStore _symbols;
    std::vector<std::unique_ptr<CodeModule>> _modules;  // in the order of loading
};

}  // namespace platform::codeloader
