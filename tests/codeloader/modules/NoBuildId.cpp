// Test module linked without a GNU build-id.
#include "platform/codeloader/ModuleExport.h"

namespace {
// An empty entry: it reports no call to the host, so running it leaves the list that Calls()
// returns unchanged.
void Nothing() {}
}  // namespace

CODELOADER_EXPORT_MODULE("Game.NoBuildId",
                         platform::codeloader::ExportType("Game.NoBuildId.Type",
                                                          platform::codeloader::ExportMethod("Nothing",
                                                                                             &Nothing)));
