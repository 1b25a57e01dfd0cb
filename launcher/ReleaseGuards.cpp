// The launch's side of signed releases and the last-good fallback: the check of the version
// answer, the choice of the build the pipeline loads, and the marks around the game's entry.
#include "launcher/GameLauncher.h"
#include "launcher/InstallId.h"
#include "launcher/RolloutChoice.h"
#include "platform/engine/Engine.h"

namespace game::launcher {

void GameLauncher::CheckRelease(const std::string& answer) {
    if (!_signing.IsOn()) return;
    auto& engine = GetEngine();
    const ReleaseContext context{
        engine.App().Identifier, std::string(platform::engine::ToString(engine.App().Platform)),
        HighestAcceptedCounter(engine.GetPreferences()), std::chrono::system_clock::now()};
    const auto accepted = CheckSignedRelease(answer, _signing, context);
    if (!accepted) return;
    _acceptedCounter = accepted->Counter;
    engine.GetLog().Info(fmt::format("[getVersion] release verified: counter {0}, key {1}, expires {2}",
                                     accepted->Counter, accepted->KeyId, accepted->Expires));
}

std::string GameLauncher::TakeRolloutBuild(const std::string& answer) {
    auto& engine = GetEngine();
    const auto choice = ChooseRolloutBuild(
        answer, [&] { return InstallId(engine.GetPreferences(), engine.GetLog()); },
        RolloutSettings::Current().Pin,
        [&](const std::string& asmCore, const std::string& asmMain) {
            return engine.Files().Exists(Cache("[getVersion]").PathOf("Game.Core_" + asmCore + ".bytes")) &&
                   engine.Files().Exists(Cache("[getVersion]").PathOf("Game.Main_" + asmMain + ".bytes"));
        });
    if (!choice.Bucket) return answer;
    engine.GetLog().Info(fmt::format(
        "[getVersion] rollout: bucket {0}, candidate on buckets below {1}: {2} build", *choice.Bucket,
        choice.Permyriad, choice.TookCandidate ? "the candidate's" : "the stable"));
    if (choice.TookCandidate) CheckRelease(choice.Answer);
    _sparedCacheFiles = choice.OtherBuild ? CacheFilesOf(*choice.OtherBuild) : std::vector<std::string>{};
    return choice.Answer;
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
    const auto fallbackFiles = _lastGood->FallbackCacheFiles();
    _sparedCacheFiles.insert(_sparedCacheFiles.end(), fallbackFiles.begin(), fallbackFiles.end());
    if (!choice.BadAnswer) return;
    LogErrorFormat(
        "[Fallback] the answer's build ({0}) failed to start on {1} launches in a row; launching the last "
        "build that started ({2})",
        choice.BadAnswer->Describe(), settings.FailuresToMarkBad, choice.Build.Describe());
    _asmCore = choice.Build.AsmCore;
    _asmMain = choice.Build.AsmMain;
    _asmMetas = choice.Build.AsmMetas;
}

void GameLauncher::ReachEntry() {
    auto& engine = GetEngine();
    if (_acceptedCounter) {
        try {
            RaiseAcceptedCounter(engine.GetPreferences(), *_acceptedCounter);
        } catch (const std::exception& e) {
            engine.GetLog().Warning(std::string("[getVersion] cannot keep the release counter: ") + e.what());
        }
    }
    if (_lastGood) _lastGood->MarkStarting(BuildIdentity{_asmCore, _asmMain, _asmMetas});
}

void GameLauncher::EntryReturned() {
    if (_lastGood) _lastGood->AwaitStarted();
}

void GameLauncher::ConfirmStarted() noexcept { LastGoodBuild::ConfirmStarted(); }

}  // namespace game::launcher
