/*
 * Defines the reflection table that lists the skeleton runtime's types by qualified name.
 */
#include "platform/skeleton/SkeletonTable.h"

#include "platform/codeloader/ModuleExport.h"

namespace platform::skeleton {

using codeloader::ExportType;

// The names are string literals, so renaming or moving a type means editing its entry here too.
CODELOADER_DECLARE_TABLE(SkeletonRuntimeTable, "skeleton.runtime",
                         ExportType("platform::skeleton::SkeletonAnimation"),
                         ExportType("platform::skeleton::Attachment"),
                         ExportType("platform::skeleton::PointAttachment"),
                         ExportType("platform::skeleton::RegionAttachment"),
                         ExportType("platform::skeleton::AnimationStateTrack"))

}  // namespace platform::skeleton
