// Test module "Game.Main": needs Game.Core (CoreValue) and the host (RecordCall, EntryFailure),
// neither of which it links against.
#include <string>

#include "platform/codeloader/ModuleExport.h"
#include "tests/codeloader/TestHost.h"

namespace game::core {
int CoreValue();
}

namespace game::main {

struct GameMain {
    static void StartGame() {
        codeloader_test::RecordCall("Game.Main.GameMain.StartGame core=" +
                                    std::to_string(game::core::CoreValue()));
    }
    static void Fail() { throw codeloader_test::EntryFailure("entry failed on purpose"); }
};

}  // namespace game::main

using platform::codeloader::ExportMethod;
using platform::codeloader::ExportType;

CODELOADER_EXPORT_MODULE("Game.Main",
                         ExportType("Game.Main.GameMain",
                                    ExportMethod("StartGame", &game::main::GameMain::StartGame),
                                    ExportMethod("Fail", &game::main::GameMain::Fail)),
                         ExportType("Game.Main.Helper"));
