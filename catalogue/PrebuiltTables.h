// The reflection tables of the catalogue's eight host modules, one accessor per module.
//
// Each host module of the catalogue is one of the prebuilt part's ahead-of-time modules whose
// metadata the launcher supplements. A table names the families of types and operations the module
// carries instantiations of; none has a public static method without arguments, so the tables list
// no methods. Each table is compiled into its own module (catalogue/prebuilt/<label>.cpp), so its
// build fingerprint is that module's build-id. Built on the first call, they live for the process.
// Any thread.
//
// The host does not link the catalogue: it loads CatalogueLibrary (which needs every module of the
// catalogue) when it first needs the tables, and reaches them by label through CatalogueTableSymbol.
#pragma once

#include "platform/codeloader/ReflectionTable.h"

namespace game::catalogue {

using platform::codeloader::CodeModuleTable;

const CodeModuleTable& RuntimeBaseTable();
const CodeModuleTable& EngineCoreTable();
const CodeModuleTable& CoreTasksTable();
const CodeModuleTable& TextFormatTable();
const CodeModuleTable& CoreQueryTable();
const CodeModuleTable& CodecProtobufTable();
const CodeModuleTable& CoreRawMemoryTable();
const CodeModuleTable& EngineJsonTable();

inline constexpr const char* CatalogueLibrary = "libgame.catalogue.so";
inline constexpr const char* CatalogueTableSymbol = "GameCatalogueTable";
// The type of CatalogueTableSymbol: the table of the catalogue's module named `label`, or null
// when no module of the catalogue has that name.
using CatalogueTableLookup = const CodeModuleTable* (*)(const char* label);

}  // namespace game::catalogue

extern "C" const game::catalogue::CodeModuleTable* GameCatalogueTable(const char* label);
