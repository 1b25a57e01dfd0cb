/*
 * Judges a channel's candidate release against its stable one by the reports in the health store,
 * and halts the rollout when a judgement asks for it. A channel with no rollout or a halted one
 * ends the run before any release or report is read. Otherwise the request keys that the candidate
 * was reported under, and that the routes send to this channel, are judged one by one. The channel
 * changes only through HaltRollout, at the first key that fails.
 */
#include "tools/launcher-pack/ChannelGuard.h"

#include <fmt/format.h>
#include <charconv>

#include "tools/deploy/ChannelChanges.h"
#include "tools/launcher-pack/HealthSummary.h"

namespace game::packages::pack {

namespace {

// Builds the key to look a release up by in the health summary; a module missing from the release
// counts as an empty string. `label` is the request key of the reports, not the channel's name.
ReleaseKey KeyOf(const tools::deploy::ReleaseEntry& release, const std::string& label) {
    auto module = [&](const char* name) {
        const auto found = release.Modules.find(name);
        return found == release.Modules.end() ? std::string() : found->second;
    };
    return ReleaseKey{label, release.AsmMetas, module("Game.Core"), module("Game.Main")};
}

// The channel the deploy's routes answer a request key ("2", "2.pre") from; none for a key that is
// not one.
std::optional<std::string> ChannelOfKey(const std::filesystem::path& deploy, const std::string& key) {
    const bool pre = key.ends_with(".pre");
    const std::string number = pre ? key.substr(0, key.size() - 4) : key;
    int buildType = -1;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), buildType);
    // The end test refuses trailing text: "2.pre" arrives as 2 with pre set, while "2x" stops at
    // the x and gives none.
    if (number.empty() || error != std::errc() || end != number.data() + number.size() || buildType < 0 ||
        buildType > 255)
        return std::nullopt;
    return tools::deploy::AnswerVersionRequest(deploy, buildType, "", pre).Channel;
}

}  // namespace

GuardRun GuardChannel(const std::filesystem::path& deploy, const std::string& channel, HealthStore& store,
                      const GuardThresholds& thresholds, const tools::deploy::AnswerSigner& signer) {
    GuardRun run;
    const auto state = tools::deploy::ReadChannel(deploy, channel);
    if (!state) throw tools::deploy::DeployError("no channel " + channel + " in " + deploy.string());
    run.State = *state;
    if (!state->Rollout) {
        run.Findings.push_back("channel " + channel + " has no rollout to guard");
        return run;
    }
    if (state->Halted) {
        run.Findings.push_back("the rollout of channel " + channel +
                               " is halted already: " + state->Halted->Why);
        return run;
    }
    const auto stable = tools::deploy::ReadRelease(deploy, state->Stable);
    const auto candidate = tools::deploy::ReadRelease(deploy, state->Rollout->Candidate);
    const std::vector<ReleaseHealth> releases = SummarizeHealth(store);
    std::vector<std::string> keys;
    // The candidate's key is built with the report's own label, so the label matches by itself and
    // only the metas and modules decide.
    for (const ReleaseHealth& release : releases)
        if (release.Key == KeyOf(candidate, release.Key.Channel) &&
            ChannelOfKey(deploy, release.Key.Channel) == channel)
            keys.push_back(release.Key.Channel);
    if (keys.empty())
        run.Findings.push_back("no outcome reports of candidate " + candidate.Id + " on " + channel);
    for (const std::string& key : keys) {
        const auto stableHealth = FindRelease(releases, KeyOf(stable, key));
        const auto candidateHealth = FindRelease(releases, KeyOf(candidate, key));
        // The key came out of `releases` with the candidate's values, so its health is there to
        // dereference. The stable release may have no reports yet and is then judged as an empty
        // ReleaseHealth.
        const GuardJudgement judgement =
            JudgeCandidate(stableHealth.value_or(ReleaseHealth{}), *candidateHealth, thresholds);
        for (const std::string& finding : judgement.Findings)
            run.Findings.push_back(fmt::format("requests {}: {}", key, finding));
        if (!judgement.Halt) continue;
        run.Why = fmt::format("guard: candidate {} against stable {} on requests {}: {}", candidate.Id,
                              stable.Id, key, judgement.Why);
        run.State = tools::deploy::HaltRollout(deploy, channel, run.Why, /*keep=*/false, signer);
        run.Halted = true;
        // The halt applies to the whole channel, so the keys after this one are neither judged nor
        // listed in Findings.
        break;
    }
    return run;
}

}  // namespace game::packages::pack
