// Test module "Game.Core": calls into the host and offers a function that Game.Main uses.
#include "platform/codeloader/ModuleExport.h"
#include "tests/codeloader/TestHost.h"

#ifndef CORE_VALUE
#define CORE_VALUE 42
#endif

namespace game::core {

int CoreValue() { return CORE_VALUE; }

struct CoreBoot {
    static void Start() { codeloader_test::RecordCall("Game.Core.CoreBoot.Start"); }
};

}  // namespace game::core

using platform::codeloader::ExportMethod;
using platform::codeloader::ExportType;

CODELOADER_EXPORT_MODULE("Game.Core", ExportType("Game.Core.CoreBoot",
                                                 ExportMethod("Start", &game::core::CoreBoot::Start)));
