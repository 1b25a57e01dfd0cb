#include "catalogue/PrebuiltTables.h"

#include "platform/codeloader/ModuleExport.h"

namespace game::catalogue {

using platform::codeloader::ExportType;

// Core.Tasks's reflection table: the frame-loop and pool tasks, their builders and the combinators it
// carries.
CODELOADER_DECLARE_TABLE(CoreTasksTable, "Core.Tasks", ExportType("platform::tasks::Task"),
                         ExportType("platform::tasks::PoolTask"),
                         ExportType("platform::tasks::CompletionSource"),
                         ExportType("platform::tasks::FireAndForget"), ExportType("platform::tasks::WhenAll"),
                         ExportType("platform::tasks::WhenAny"))

}  // namespace game::catalogue
