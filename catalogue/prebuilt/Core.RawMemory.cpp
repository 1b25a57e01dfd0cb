#include "catalogue/PrebuiltTables.h"

#include "platform/codeloader/ModuleExport.h"

namespace game::catalogue {

using platform::codeloader::ExportType;

// Core.RawMemory's reflection table: the memory views and pools it carries.
CODELOADER_DECLARE_TABLE(CoreRawMemoryTable, "Core.RawMemory", ExportType("platform::core::Memory"),
                         ExportType("platform::core::ReadOnlyMemory"),
                         ExportType("platform::core::ArraySegment"),
                         ExportType("platform::core::ReadOnlySequence"),
                         ExportType("platform::core::ArrayPool"))

}  // namespace game::catalogue
