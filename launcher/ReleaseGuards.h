// The launch's guards around the build it runs: the choice of that build by the last-good
// fallback, which fixes the launch's plan, and the marks around the game's entry.
//
// ChooseBuild takes the plan as the version check made it and returns it fixed. With the fallback
// off (settings "lastGoodFallback") the plan is returned as it came. With it on, the last launch's
// failure is counted if it never reached started, and the plan names the fallback's settings and
// the cache files of the build a later launch may fall back to; when the answer's build failed on
// too many launches in a row and a started build exists, the plan's build becomes that one, with
// one error line through `errorLine`, and the plan's answer and published members become that
// build's own recorded release. With signing on, the fallback runs only when its recorded
// statement verifies again for this device, signs exactly that build and is not below the current
// release's fallback floor; otherwise one warning, and the plan stays the answer's. Throws
// std::runtime_error naming a malformed setting.
//
// ReachEntry runs right before the game's entry: the plan's accepted release counter is kept as
// its channel's highest (a failure to save it is one warning) and the plan's build is marked as
// starting, with the release it runs under.
// EntryReturned runs right after it: the build counts as started once the settings' frames pass.
//
// Main thread; the engine must outlive the launch.
#pragma once

#include <functional>
#include <string_view>

#include "launcher/LaunchPlan.h"

namespace platform::engine {
class Engine;
}

namespace game::launcher {

LaunchPlan ChooseBuild(LaunchPlan plan, platform::engine::Engine& engine,
                       const std::function<void(std::string_view line)>& errorLine);

void ReachEntry(const LaunchPlan& plan, platform::engine::Engine& engine);
void EntryReturned(const LaunchPlan& plan, platform::engine::Engine& engine);

}  // namespace game::launcher
