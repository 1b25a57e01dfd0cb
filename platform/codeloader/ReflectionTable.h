// ReflectionTable: the table a code module hands to the host to name its types and their public
// static methods.
//
// Every code module exports one C function, `CodeModuleReflection` (the name in ReflectionSymbol),
// that returns a pointer to its table. The host reads LayoutVersion first and refuses a table of any
// other layout before it touches a further field, so the layout below may only change together with
// ReflectionLayoutVersion. Game modules do not fill these structures by hand: ModuleExport.h declares
// them in a line or two.
//
// Ownership and lifetime: the table, its names and its function pointers live in the module's own
// storage; they are valid while the module stays loaded. The host copies the names when it reads the
// table and keeps the module loaded for as long as it hands out the functions.
#pragma once

#include <cstdint>

namespace platform::codeloader {

// Layout of CodeModuleTable and the structures it points to. Raise it on any change to them.
inline constexpr std::uint32_t ReflectionLayoutVersion = 1;

// The one C symbol every code module exports.
inline constexpr const char* ReflectionSymbol = "CodeModuleReflection";

// A public static method: no arguments, no result. A failure it throws passes to the caller.
struct CodeModuleMethod {
    const char* Name;
    void (*Function)();
};

// A type by its full name ("Game.Main.GameMain") with its public static methods.
struct CodeModuleType {
    const char* FullName;
    const CodeModuleMethod* Methods;
    std::uint32_t MethodCount;
};

struct CodeModuleTable {
    std::uint32_t LayoutVersion;  // must stay the first member
    const char* ModuleName;       // "Game.Main"
    const CodeModuleType* Types;
    std::uint32_t TypeCount;
};

// The signature of the exported function named by ReflectionSymbol.
using ReflectionFunction = const CodeModuleTable* (*)();

}  // namespace platform::codeloader
