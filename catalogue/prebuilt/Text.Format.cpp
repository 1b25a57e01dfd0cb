#include "catalogue/PrebuiltTables.h"

#include "platform/codeloader/ModuleExport.h"

namespace game::catalogue {

using platform::codeloader::ExportType;

// Text.Format's reflection table: the string builders and prepared formats it carries.
CODELOADER_DECLARE_TABLE(TextFormatTable, "Text.Format", ExportType("platform::core::StringBuilder"),
                         ExportType("platform::core::PreparedFormat"))

}  // namespace game::catalogue
