#include "launcher/ReleaseGuards.h"

#include <fmt/format.h>

#include "launcher/AppSettings.h"
#include "launcher/VersionCheck.h"
#include "platform/engine/Engine.h"

namespace game::launcher {

namespace {

// The fallback's recorded release, checked again as if it were served now (but for its counter
// and expiry, for which the current release's fallback floor stands); its answer is then what the
// game is handed. With signing off, the recorded release as it is. On failure throws
// ReleaseRefused.
RecordedRelease TrustedFallback(const LaunchPlan& plan, const LastGoodBuild::Choice& choice) {
    if (!plan.Signing.IsOn()) return choice.Release;
    const RecordedRelease& recorded = choice.Release;
    if (recorded.Statement.empty()) throw ReleaseRefused("its record keeps no signed release statement");
    const AcceptedRelease fallback =
        CheckRecordedRelease(recorded.Statement, recorded.Signature, plan.Signing, plan.Target);
    const auto info = platform::json::ReadRecord<VersionInfo>(fallback.Answer);
    const BuildIdentity signedBuild{info.asmCore.value_or(""), info.asmMain.value_or(""),
                                    info.asmMetas.value_or("")};
    if (signedBuild != choice.Build)
        throw ReleaseRefused("its record names " + choice.Build.Describe() + ", its statement signs " +
                             signedBuild.Describe());
    const std::uint64_t floor = plan.Release ? plan.Release->FallbackFloor : 0;
    if (fallback.Counter < floor)
        throw ReleaseRefused(
            fmt::format("its release counter {0} is below {1}, the fallback floor of the current release",
                        fallback.Counter, floor));
    return RecordedRelease{fallback.Answer, fallback.Statement, fallback.Signature};
}

}  // namespace

LaunchPlan ChooseBuild(LaunchPlan plan, platform::engine::Engine& engine,
                       const std::function<void(std::string_view)>& errorLine) {
    const FallbackSettings settings = AppSettingsOf(engine).LastGoodFallback;
    if (!settings.Enabled) return plan;
    LastGoodBuild lastGood(engine.GetPreferences(), engine.GetLog(), settings);
    const auto choice = lastGood.Choose(plan.Build);
    plan.Fallback = settings;
    const auto fallbackFiles = lastGood.FallbackCacheFiles();
    plan.SparedCacheFiles.insert(plan.SparedCacheFiles.end(), fallbackFiles.begin(), fallbackFiles.end());
    if (!choice.BadAnswer) return plan;
    RecordedRelease fallback;
    try {
        fallback = TrustedFallback(plan, choice);
    } catch (const ReleaseRefused& refused) {
        engine.GetLog().Warning(fmt::format(
            "[Fallback] the last build that started ({0}) may not run: {1}; launching the answer's build",
            choice.Build.Describe(), refused.what()));
        return plan;
    }
    errorLine(fmt::format(
        "[Fallback] the answer's build ({0}) failed to start on {1} launches in a row; launching the last "
        "build that started ({2})",
        choice.BadAnswer->Describe(), settings.FailuresToMarkBad, choice.Build.Describe()));
    plan.Build = choice.Build;
    // A record of an earlier launcher keeps no answer: its build runs under the current members.
    if (!fallback.Answer.empty()) plan.Answer = PublishAnswer(fallback.Answer);
    plan.Ran = std::move(fallback);
    return plan;
}

void ReachEntry(const LaunchPlan& plan, platform::engine::Engine& engine) {
    if (plan.Release) {
        try {
            RaiseAcceptedCounter(engine.GetPreferences(), plan.Target, plan.Release->Counter);
        } catch (const std::exception& e) {
            engine.GetLog().Warning(std::string("[getVersion] cannot keep the release counter: ") + e.what());
        }
    }
    if (plan.Fallback)
        LastGoodBuild(engine.GetPreferences(), engine.GetLog(), *plan.Fallback)
            .MarkStarting(plan.Build, plan.Ran);
}

void EntryReturned(const LaunchPlan& plan, platform::engine::Engine& engine) {
    if (plan.Fallback) LastGoodBuild(engine.GetPreferences(), engine.GetLog(), *plan.Fallback).AwaitStarted();
}

}  // namespace game::launcher
