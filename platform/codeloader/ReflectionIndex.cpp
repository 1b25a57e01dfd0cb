/*
 * Turns a module's raw reflection table, made of C strings and counted arrays in the module's own
 * storage, into strings and vectors the host owns, and finds types in the result. Read works from
 * the outside in: layout version, module name, type list, then each type's methods through
 * ReadMethods. The first fault throws InvalidModuleError, so a partly read index never reaches a
 * caller.
 */
#include "platform/codeloader/ReflectionIndex.h"

#include <cstring>
#include <set>

#include "platform/codeloader/CodeLoaderErrors.h"

namespace platform::codeloader {

namespace {

// Far above any real module; a count beyond it means the table is not what it claims to be.
constexpr std::uint32_t MaxEntries = 1u << 16;

bool IsEmptyName(const char* name) { return name == nullptr || name[0] == '\0'; }

[[noreturn]] void Refuse(std::string_view origin, const std::string& what) {
    throw InvalidModuleError(std::string(origin) + " has an invalid reflection table: " + what);
}

std::vector<CodeMethod> ReadMethods(const CodeModuleType& type, std::string_view origin) {
    // A null array is fine when the count is 0. A count of exactly 65536 still passes; 65537 is
    // refused before the loop reads an entry. The texts may use FullName because Read has already
    // refused an empty one.
    if (type.MethodCount > MaxEntries || (type.MethodCount > 0 && type.Methods == nullptr)) {
        Refuse(origin, "type '" + std::string(type.FullName) + "' has a bad method list");
    }
    std::vector<CodeMethod> methods;
    std::set<std::string_view> seen;
    for (std::uint32_t i = 0; i < type.MethodCount; ++i) {
        const CodeModuleMethod& method = type.Methods[i];
        if (IsEmptyName(method.Name) || method.Function == nullptr) {
            Refuse(origin, "type '" + std::string(type.FullName) + "' has a method without name or function");
        }
        // The set compares the text of the names, not their pointers, so two separate copies of
        // "StartGame" in one type count as a duplicate.
        if (!seen.insert(method.Name).second) {
            Refuse(origin,
                   "type '" + std::string(type.FullName) + "' lists method '" + method.Name + "' twice");
        }
        methods.emplace_back(method.Name, method.Function);
    }
    return methods;
}

}  // namespace

ReflectionIndex ReflectionIndex::Read(const CodeModuleTable& table, std::string_view origin) {
    // In another layout the later fields may lie elsewhere, so this text uses only the version and
    // the origin, not the module name.
    if (table.LayoutVersion != ReflectionLayoutVersion) {
        throw InvalidModuleError(std::string(origin) + " has a reflection table of layout version " +
                                 std::to_string(table.LayoutVersion) + "; this host reads layout version " +
                                 std::to_string(ReflectionLayoutVersion));
    }
    if (IsEmptyName(table.ModuleName)) Refuse(origin, "no module name");
    if (table.TypeCount > MaxEntries || (table.TypeCount > 0 && table.Types == nullptr)) {
        Refuse(origin, "bad type list");
    }
    std::vector<CodeType> types;
    std::set<std::string_view> seen;
    for (std::uint32_t i = 0; i < table.TypeCount; ++i) {
        const CodeModuleType& type = table.Types[i];
        if (IsEmptyName(type.FullName)) Refuse(origin, "a type without a name");
        if (!seen.insert(type.FullName).second) {
            Refuse(origin, "type '" + std::string(type.FullName) + "' is listed twice");
        }
        types.emplace_back(table.ModuleName, type.FullName, ReadMethods(type, origin));
    }
    return ReflectionIndex(table.ModuleName, std::move(types));
}

// Searches in table order and compares the full name exactly. The reference points into _types, so
// it must not outlive the index.
const CodeType& ReflectionIndex::FindType(std::string_view fullName) const {
    for (const CodeType& type : _types) {
        if (type.FullName() == fullName) return type;
    }
    throw TypeNotFoundError(_moduleName, fullName);
}

}  // namespace platform::codeloader
