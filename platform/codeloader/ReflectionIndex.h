// ReflectionIndex: a module's reflection table read into host-owned values.
//
// Read() checks the table before it copies anything: the layout version first (a table of another
// layout is refused before any other field is read), then names present and unique and functions
// present. Code modules and the prebuilt part's modules are both described by one of these.
// A plain value; any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codeloader/CodeType.h"
#include "platform/codeloader/ReflectionTable.h"

namespace platform::codeloader {

class ReflectionIndex {
public:
    // Reads `table`. `origin` names where the table came from ("code module file '/m/Game.Main.so'")
    // for the failure texts. On success the index holds copies of every name; on failure throws
    // InvalidModuleError saying what is wrong with the table.
    static ReflectionIndex Read(const CodeModuleTable& table, std::string_view origin);

    const std::string& ModuleName() const noexcept { return _moduleName; }
    std::span<const CodeType> Types() const noexcept { return _types; }

    // On success returns the type of that full name; on failure throws TypeNotFoundError.
    const CodeType& FindType(std::string_view fullName) const;

private:
    ReflectionIndex(std::string moduleName, std::vector<CodeType> types)
        : _moduleName(std::move(moduleName)), _types(std::move(types)) {}

    std::string _moduleName;
    std::vector<CodeType> _types;
};

}  // namespace platform::codeloader
