// A Game.Main whose entry type has a public static method, but none named StartGame.
#include "platform/codeloader/ModuleExport.h"

namespace {
void Begin() {}
}  // namespace

CODELOADER_EXPORT_MODULE("Game.Main",
                         platform::codeloader::ExportType("Game.Main.GameMain",
                                                          platform::codeloader::ExportMethod("Begin",
                                                                                             &Begin)));
