#include "catalogue/PrebuiltTables.h"

#include "platform/codeloader/ModuleExport.h"

namespace game::catalogue {

using platform::codeloader::ExportType;

// runtime.base's reflection table: the collections, comparers and delegates it carries.
CODELOADER_DECLARE_TABLE(RuntimeBaseTable, "runtime.base", ExportType("platform::core::List"),
                         ExportType("platform::core::Set"), ExportType("platform::core::Map"),
                         ExportType("platform::core::Queue"), ExportType("platform::core::Stack"),
                         ExportType("platform::core::Comparer"),
                         ExportType("platform::core::EqualityComparer"),
                         ExportType("platform::core::Delegate"))

}  // namespace game::catalogue
