// The reflection tables of the catalogue's eight host modules, one accessor per module.
//
// Each host module of the catalogue is one of the prebuilt part's ahead-of-time modules whose
// metadata the launcher supplements. A table names the families of types and operations the module
// carries instantiations of; none has a public static method without arguments, so the tables list
// no methods. Each table is compiled into its own module (catalogue/prebuilt/<label>.cpp), so its
// build fingerprint is that module's build-id. Built on the first call, they live for the process.
// Any thread.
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

}  // namespace game::catalogue
