// A Game.Main built against another Game.Core, one that has game::core::Greet; the example game's
// Game.Core has no such function, so this module binds nowhere but on its own Game.Core.
#include <string>

#include "platform/codeloader/ModuleExport.h"

namespace game::core {
void Greet(const std::string& who);
}

namespace {

void StartGame() { game::core::Greet("player"); }

}  // namespace

CODELOADER_EXPORT_MODULE("Game.Main",
                         platform::codeloader::ExportType("Game.Main.GameMain",
                                                          platform::codeloader::ExportMethod("StartGame",
                                                                                             &StartGame)));
