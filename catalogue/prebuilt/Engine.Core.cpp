#include "catalogue/PrebuiltTables.h"

#include "platform/codeloader/ModuleExport.h"

namespace game::catalogue {

using platform::codeloader::ExportType;

// Engine.Core's reflection table: the scene-object operations, engine callbacks and playables it carries.
CODELOADER_DECLARE_TABLE(EngineCoreTable, "Engine.Core", ExportType("platform::scene::SceneNode"),
                         ExportType("platform::scene::CloneableComponent"),
                         ExportType("platform::scene::EngineCallback"),
                         ExportType("platform::scene::EngineEvent"), ExportType("platform::scene::Playable"))

}  // namespace game::catalogue
