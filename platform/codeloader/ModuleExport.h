// ModuleExport: how a code module (or a module of the prebuilt part) declares its reflection table.
//
// A game module lists its types and their public static methods once, in one source file:
//
//     CODELOADER_EXPORT_MODULE("Game.Main",
//         platform::codeloader::ExportType("Game.Main.GameMain",
//             platform::codeloader::ExportMethod("StartGame", &game::main::GameMain::StartGame)));
//
// This defines the exported C function named by ReflectionSymbol, which the host's code loader looks
// up after it has loaded the module, and the module's name note (ModuleNameNote.h), which tools
// read from the image without loading it; the module name must be a string literal. A module of
// the prebuilt part, whose table is registered for the metadata supplement instead of being looked
// up, declares a named accessor with CODELOADER_DECLARE_TABLE(TableFunction, "Name", types...),
// which defines `const platform::codeloader::CodeModuleTable& TableFunction()`.
//
// Header only: a module needs no host library to declare its table. The table is built on the first
// call (thread safe, as any function-local static) and lives until the module is unloaded.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/codeloader/ModuleNameNote.h"
#include "platform/codeloader/ReflectionTable.h"

namespace platform::codeloader {

constexpr CodeModuleMethod ExportMethod(const char* name, void (*function)()) { return {name, function}; }

template <std::size_t MethodCount>
struct ExportedType {
    const char* FullName;
    std::array<CodeModuleMethod, MethodCount> Methods;
};

template <class... Methods>
constexpr ExportedType<sizeof...(Methods)> ExportType(const char* fullName, Methods... methods) {
    return {fullName, {CodeModuleMethod(methods)...}};
}

// Owns the method arrays of every type and the table that points into them, so it can be neither
// copied nor moved.
template <std::size_t... MethodCounts>
class ExportedModule {
public:
    explicit ExportedModule(const char* moduleName, const ExportedType<MethodCounts>&... types)
        : _types(types...) {
        FillTypes(std::index_sequence_for<ExportedType<MethodCounts>...>{});
        _table = {ReflectionLayoutVersion, moduleName, _entries.data(),
                  static_cast<std::uint32_t>(sizeof...(MethodCounts))};
    }
    ExportedModule(const ExportedModule&) = delete;
    ExportedModule& operator=(const ExportedModule&) = delete;

    const CodeModuleTable& Table() const noexcept { return _table; }

private:
    template <std::size_t... Index>
    void FillTypes(std::index_sequence<Index...>) {
        ((_entries[Index] =
              CodeModuleType{std::get<Index>(_types).FullName, std::get<Index>(_types).Methods.data(),
                             static_cast<std::uint32_t>(std::get<Index>(_types).Methods.size())}),
         ...);
    }

    std::tuple<ExportedType<MethodCounts>...> _types;
    std::array<CodeModuleType, sizeof...(MethodCounts)> _entries{};
    CodeModuleTable _table{};
};

// The macro below spells the exported name out; this keeps it equal to the one the host looks up.
static_assert(std::string_view(ReflectionSymbol) == "CodeModuleReflection");
static_assert(std::string_view(ModuleNameNoteSection) == ".note.codemodule");

}  // namespace platform::codeloader

// The module's table, built on first use and kept until the module is unloaded.
#define CODELOADER_DETAIL_TABLE(moduleName, ...) \
    static const ::platform::codeloader::ExportedModule declaration { moduleName __VA_OPT__(, ) __VA_ARGS__ }

#define CODELOADER_DECLARE_TABLE(tableFunction, moduleName, ...)     \
    const ::platform::codeloader::CodeModuleTable& tableFunction() { \
        CODELOADER_DETAIL_TABLE(moduleName, __VA_ARGS__);            \
        return declaration.Table();                                  \
    }

#define CODELOADER_EXPORT_MODULE(moduleName, ...)                                                    \
    [[gnu::section(".note.codemodule"), gnu::used,                                                   \
      gnu::aligned(4)]] static constexpr auto CodeModuleNameNote =                                   \
        ::platform::codeloader::MakeModuleNameNote(moduleName);                                      \
    extern "C" __attribute__((visibility("default"))) const ::platform::codeloader::CodeModuleTable* \
    CodeModuleReflection() {                                                                         \
        CODELOADER_DETAIL_TABLE(moduleName, __VA_ARGS__);                                            \
        return &declaration.Table();                                                                 \
    }                                                                                                \
    static_assert(std::is_same_v<decltype(&CodeModuleReflection), ::platform::codeloader::ReflectionFunction>)
