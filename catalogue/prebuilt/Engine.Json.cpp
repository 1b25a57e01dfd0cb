#include "catalogue/PrebuiltTables.h"

#include "platform/codeloader/ModuleExport.h"

namespace game::catalogue {

using platform::codeloader::ExportType;

// Engine.Json's reflection table: the record reader and writer it carries.
CODELOADER_DECLARE_TABLE(EngineJsonTable, "Engine.Json", ExportType("platform::json::ReadRecord"),
                         ExportType("platform::json::WriteRecord"))

}  // namespace game::catalogue
