/*
 * Describes the running build from the launcher's settings and offers a logged greeting that can
 * be called by name.
 */
#include "core/GameCore.h"

#include "launcher/PlatformSettings.h"
#include "platform/codeloader/ModuleExport.h"
#include "platform/engine/Engine.h"

namespace game::core {

using game::launcher::PlatformSettings;

// Reads the settings on each call; an unset GameVersion shows as "(none)", and the auditing suffix
// is left out when the flag is false.
std::string DescribeBuild() {
    return "build type " + std::to_string(PlatformSettings::BuildType) + ", server version " +
           PlatformSettings::GameVersion.value_or("(none)") + ", resources " +
           std::to_string(PlatformSettings::ResVersion) + (PlatformSettings::IsAuditing ? ", auditing" : "");
}

void Hello() { platform::engine::Engine::Current().GetLog().Info("[Game.Core] hello"); }

}  // namespace game::core

// DescribeBuild has no entry here; Game.Main calls it directly in C++.
CODELOADER_EXPORT_MODULE("Game.Core", platform::codeloader::ExportType("Game.Core.GameCore",
                                                                       platform::codeloader::ExportMethod(
                                                                           "Hello", &game::core::Hello)));
