// Test module whose name note says "Game.Other" while its reflection table names "Game.Core": an
// image a tool would take for one module and the loader would load as another.
#include "platform/codeloader/ModuleExport.h"

[[gnu::section(".note.codemodule"), gnu::used, gnu::aligned(4)]] static constexpr auto OtherNameNote =
    platform::codeloader::MakeModuleNameNote("Game.Other");

namespace {

CODELOADER_DECLARE_TABLE(CoreTable, "Game.Core", platform::codeloader::ExportType("Game.Core.Only"));

}  // namespace

extern "C" __attribute__((visibility("default"))) const platform::codeloader::CodeModuleTable*
CodeModuleReflection() {
    return &CoreTable();
}
