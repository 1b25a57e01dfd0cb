// CodeModule: a loaded code module: its name, its build-id, its types and what keeps its code loaded.
//
// A loader creates it after the module's code is loaded and its reflection table read; the loader
// owns it and hands out references, which stay valid for the loader's lifetime. Destroying a
// CodeModule releases its ModuleHandle, which unloads the code (for the shared-object backend: the
// dlopen handle and the memory file behind it). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codeloader/ReflectionIndex.h"

namespace platform::codeloader {

// What keeps a module's code in the process; each loader backend has its own.
class ModuleHandle {
public:
    virtual ~ModuleHandle() = default;
};

class CodeModule {
public:
    CodeModule(ReflectionIndex reflection, std::vector<std::uint8_t> buildId,
               std::unique_ptr<ModuleHandle> handle)
        : _reflection(std::move(reflection)), _buildId(std::move(buildId)), _handle(std::move(handle)) {}
    CodeModule(const CodeModule&) = delete;
    CodeModule& operator=(const CodeModule&) = delete;

    const std::string& Name() const noexcept { return _reflection.ModuleName(); }
    // The GNU build-id of the module's code; empty for an editor module linked without one.
    std::span<const std::uint8_t> BuildId() const noexcept { return _buildId; }
    std::span<const CodeType> Types() const noexcept { return _reflection.Types(); }

    // On success returns the type of that full name ("Game.Main.GameMain"); on failure throws
    // TypeNotFoundError ("type 'Game.Main.GameMain' not found in module 'Game.Main'").
    const CodeType& FindType(std::string_view fullName) const { return _reflection.FindType(fullName); }

private:
    ReflectionIndex _reflection;
    std::vector<std::uint8_t> _buildId;
    std::unique_ptr<ModuleHandle> _handle;
};

}  // namespace platform::codeloader
