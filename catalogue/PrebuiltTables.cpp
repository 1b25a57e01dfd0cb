#include "catalogue/PrebuiltTables.h"

#include <array>
#include <string_view>

namespace {

using game::catalogue::CodeModuleTable;

constexpr std::array<const CodeModuleTable& (*)(), 8> Tables{
    &game::catalogue::RuntimeBaseTable,   &game::catalogue::EngineCoreTable,
    &game::catalogue::CoreTasksTable,     &game::catalogue::TextFormatTable,
    &game::catalogue::CoreQueryTable,     &game::catalogue::CodecProtobufTable,
    &game::catalogue::CoreRawMemoryTable, &game::catalogue::EngineJsonTable,
};

}  // namespace

extern "C" const CodeModuleTable* GameCatalogueTable(const char* label) {
    for (const auto table : Tables) {
        const CodeModuleTable& found = table();
        if (found.ModuleName != nullptr && std::string_view(found.ModuleName) == label) return &found;
    }
    return nullptr;
}
