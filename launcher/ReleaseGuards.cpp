#include "launcher/ReleaseGuards.h"

#include <fmt/format.h>

#include "launcher/AppSettings.h"
#include "platform/engine/Engine.h"

namespace game::launcher {

LaunchPlan ChooseBuild(LaunchPlan plan, platform::engine::Engine& engine,
                       const std::function<void(std::string_view)>& errorLine) {
    const FallbackSettings settings = AppSettingsOf(engine).LastGoodFallback;
    if (!settings.Enabled) return plan;
    LastGoodBuild lastGood(engine.GetPreferences(), engine.GetLog(), settings);
    const auto choice = lastGood.Choose(plan.Build);
    plan.Fallback = settings;
    plan.SparedCacheFiles = lastGood.FallbackCacheFiles();
    if (!choice.BadAnswer) return plan;
    errorLine(fmt::format(
        "[Fallback] the answer's build ({0}) failed to start on {1} launches in a row; launching the last "
        "build that started ({2})",
        choice.BadAnswer->Describe(), settings.FailuresToMarkBad, choice.Build.Describe()));
    plan.Build = choice.Build;
    return plan;
}

void ReachEntry(const LaunchPlan& plan, platform::engine::Engine& engine) {
    if (plan.Release) {
        try {
            RaiseAcceptedCounter(engine.GetPreferences(), plan.Release->Counter);
        } catch (const std::exception& e) {
            engine.GetLog().Warning(std::string("[getVersion] cannot keep the release counter: ") + e.what());
        }
    }
    if (plan.Fallback)
        LastGoodBuild(engine.GetPreferences(), engine.GetLog(), *plan.Fallback).MarkStarting(plan.Build);
}

void EntryReturned(const LaunchPlan& plan, platform::engine::Engine& engine) {
    if (plan.Fallback) LastGoodBuild(engine.GetPreferences(), engine.GetLog(), *plan.Fallback).AwaitStarted();
}

}  // namespace game::launcher
