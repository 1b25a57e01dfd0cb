// A Game.Main whose entry fails.
#include <stdexcept>

#include "platform/codeloader/ModuleExport.h"

namespace {
// The type and method exported below carry the names the launcher looks for, so the entry is found
// and the failure comes from the call itself.
void StartGame() { throw std::runtime_error("the game could not start: no save slot"); }
}  // namespace

CODELOADER_EXPORT_MODULE("Game.Main",
                         platform::codeloader::ExportType("Game.Main.GameMain",
                                                          platform::codeloader::ExportMethod("StartGame",
                                                                                             &StartGame)));
