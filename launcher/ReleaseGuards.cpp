// The launch's side of signed releases and the last-good fallback: the check of the version
// answer, the choice of the build the pipeline loads, and the marks around the game's entry.
#include "launcher/GameLauncher.h"
#include "launcher/VersionInfo.h"
#include "platform/engine/Engine.h"

namespace game::launcher {

namespace {

ReleaseTarget TargetOf(platform::engine::Engine& engine, std::uint8_t buildType, const std::string& isPre) {
    return ReleaseTarget{engine.App().Identifier,
                         std::string(platform::engine::ToString(engine.App().Platform)),
                         std::to_string(buildType), isPre, engine.App().Version};
}

}  // namespace

void GameLauncher::CheckRelease(const std::string& answer) {
    // Nothing of a refused answer is kept: a launch that goes on after its ladder reads none of it.
    _release = {};
    _accepted.reset();
    if (!_signing.IsOn()) {
        _release = RecordedRelease{answer, {}, {}};
        return;
    }
    auto& engine = GetEngine();
    const ReleaseTarget target = TargetOf(engine, _buildType, IsPre(_buildType));
    const ReleaseContext context{target, HighestAcceptedCounter(engine.GetPreferences(), target),
                                 std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())};
    _accepted = CheckSignedRelease(answer, _signing, context);
    if (!_accepted) {
        _release = RecordedRelease{answer, {}, {}};
        return;
    }
    _release = RecordedRelease{_accepted->Answer, _accepted->Statement, _accepted->Signature};
    engine.GetLog().Info(fmt::format("[getVersion] release verified: counter {0}, key {1}, expires {2}",
                                     _accepted->Counter, _accepted->KeyId, _accepted->Expires));
}

// The fallback's recorded release, checked again as if it were served now; its answer is then
// what the game is handed. On failure throws ReleaseRefused.
RecordedRelease GameLauncher::TrustedFallback(const LastGoodBuild::Choice& choice) {
    if (!_signing.IsOn()) return choice.Release;
    const RecordedRelease& recorded = choice.Release;
    if (recorded.Statement.empty()) throw ReleaseRefused("its record keeps no signed release statement");
    const AcceptedRelease fallback =
        CheckRecordedRelease(recorded.Statement, recorded.Signature, _signing,
                             TargetOf(GetEngine(), _buildType, IsPre(_buildType)));
    const auto info = platform::json::ReadRecord<VersionInfo>(fallback.Answer);
    const BuildIdentity signedBuild{info.asmCore.value_or(""), info.asmMain.value_or(""),
                                    info.asmMetas.value_or("")};
    if (signedBuild != choice.Build)
        throw ReleaseRefused("its record names " + choice.Build.Describe() + ", its statement signs " +
                             signedBuild.Describe());
    const std::uint64_t floor = _accepted ? _accepted->FallbackFloor : 0;
    if (fallback.Counter < floor)
        throw ReleaseRefused(
            fmt::format("its release counter {0} is below {1}, the fallback floor of the current "
                        "release",
                        fallback.Counter, floor));
    return RecordedRelease{fallback.Answer, fallback.Statement, fallback.Signature};
}

void GameLauncher::LogRefusal(const ReleaseRefused& refused) noexcept {
    try {
        LogErrorFormat("[getVersion] release refused: {0}", refused.what());
    } catch (...) {
        // The ladder climbs whatever became of its line.
    }
}

void GameLauncher::ChooseBuild() {
    auto& engine = GetEngine();
    const FallbackSettings settings = FallbackSettings::Current();
    if (!settings.Enabled) return;
    _lastGood.emplace(engine.GetPreferences(), engine.GetLog(), settings);
    const auto choice = _lastGood->Choose(BuildIdentity{_asmCore, _asmMain, _asmMetas});
    _sparedCacheFiles = _lastGood->FallbackCacheFiles();
    if (!choice.BadAnswer) return;
    RecordedRelease fallback;
    try {
        fallback = TrustedFallback(choice);
    } catch (const ReleaseRefused& refused) {
        engine.GetLog().Warning(fmt::format(
            "[Fallback] the last build that started ({0}) may not run: {1}; launching the answer's build",
            choice.Build.Describe(), refused.what()));
        return;
    }
    LogErrorFormat(
        "[Fallback] the answer's build ({0}) failed to start on {1} launches in a row; launching the last "
        "build that started ({2})",
        choice.BadAnswer->Describe(), settings.FailuresToMarkBad, choice.Build.Describe());
    // A record of an earlier launcher keeps no answer: the build runs, the current members stay.
    if (!fallback.Answer.empty()) PublishAnswer(fallback.Answer);
    _asmCore = choice.Build.AsmCore;
    _asmMain = choice.Build.AsmMain;
    _asmMetas = choice.Build.AsmMetas;
    _release = fallback;
}

void GameLauncher::ReachEntry() {
    auto& engine = GetEngine();
    if (_accepted) {
        try {
            RaiseAcceptedCounter(engine.GetPreferences(), TargetOf(engine, _buildType, IsPre(_buildType)),
                                 _accepted->Counter);
        } catch (const std::exception& e) {
            engine.GetLog().Warning(std::string("[getVersion] cannot keep the release counter: ") + e.what());
        }
    }
    if (_lastGood) _lastGood->MarkStarting(BuildIdentity{_asmCore, _asmMain, _asmMetas}, _release);
}

void GameLauncher::EntryReturned() {
    if (_lastGood) _lastGood->AwaitStarted();
}

void GameLauncher::ConfirmStarted() noexcept { LastGoodBuild::ConfirmStarted(); }

}  // namespace game::launcher
