// A Game.Main whose entry lives under another type name than the launcher looks for.
#include "platform/codeloader/ModuleExport.h"

namespace {
void StartGame() {}
}  // namespace

CODELOADER_EXPORT_MODULE("Game.Main",
                         platform::codeloader::ExportType("Game.Main.Main",
                                                          platform::codeloader::ExportMethod("StartGame",
                                                                                             &StartGame)));
