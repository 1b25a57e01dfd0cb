#include "catalogue/PrebuiltTables.h"

#include "platform/codeloader/ModuleExport.h"

namespace game::catalogue {

using platform::codeloader::ExportType;

// Core.Query's reflection table: the query operators it carries.
CODELOADER_DECLARE_TABLE(CoreQueryTable, "Core.Query", ExportType("platform::core::query"))

}  // namespace game::catalogue
