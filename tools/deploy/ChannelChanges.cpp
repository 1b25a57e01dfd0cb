#include "tools/deploy/ChannelChanges.h"

#include <openssl/rand.h>

#include <algorithm>

namespace tools::deploy {

namespace {

constexpr std::uint32_t LongestRetryAfter = 86400;

// 32 hexadecimal digits from OpenSSL's random source: a new candidate draws new cohorts.
// (The packer links no device code, so this is not the device's NewInstallId.)
std::string NewSalt() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw DeployError("cannot read the random source for a salt");
    static constexpr char Digits[] = "0123456789abcdef";
    std::string salt;
    for (const unsigned char byte : bytes) salt += {Digits[byte >> 4], Digits[byte & 15]};
    return salt;
}

void RefuseWhilePaused(const ChannelState& state) {
    if (state.Paused)
        throw DeployError("channel " + state.Name + " is paused (" + state.Paused->Why +
                          "): resume it first");
}

void RefuseDuringRollout(const ChannelState& state, const char* what) {
    if (state.Rollout)
        throw DeployError(std::string("channel ") + state.Name + " has a rollout of release " +
                          state.Rollout->Candidate + ": complete, halt or roll it back before " + what);
}

const RolloutState& RunningRollout(const ChannelState& state) {
    if (!state.Rollout) throw DeployError("channel " + state.Name + " has no rollout");
    return *state.Rollout;
}

void MakeStable(ChannelState& state, const std::string& release) {
    if (!state.Stable.empty() && state.Stable != release)
        state.Previous.insert(state.Previous.begin(), state.Stable);
    std::erase(state.Previous, release);
    state.Stable = release;
}

ChannelState Change(const std::filesystem::path& deploy, const std::string& channel,
                    const AnswerSigner& signer, const std::function<void(ChannelState&)>& change) {
    return UpdateChannel(deploy, channel, change, signer);
}

}  // namespace

ChannelState Promote(const std::filesystem::path& deploy, const std::string& channel,
                     const std::string& release, const AnswerSigner& signer) {
    ReadRelease(deploy, release);
    return Change(deploy, channel, signer, [&](ChannelState& state) {
        RefuseWhilePaused(state);
        RefuseDuringRollout(state, "promoting");
        MakeStable(state, release);
    });
}

ChannelState StartRollout(const std::filesystem::path& deploy, const std::string& channel,
                          const std::string& candidate, std::uint32_t permyriad, const AnswerSigner& signer) {
    ReadRelease(deploy, candidate);
    return Change(deploy, channel, signer, [&](ChannelState& state) {
        RefuseWhilePaused(state);
        if (state.Stable.empty())
            throw DeployError("channel " + channel + " has no stable release: promote one first");
        if (state.Stable == candidate)
            throw DeployError("release " + candidate + " is already channel " + channel +
                              "'s stable release");
        if (state.Rollout && state.Rollout->Candidate != candidate && !state.Halted)
            throw DeployError("channel " + channel + " has a running rollout of release " +
                              state.Rollout->Candidate + ": halt, complete or roll it back first");
        state.Rollout = RolloutState{candidate, permyriad, NewSalt()};
        state.Halted.reset();
    });
}

ChannelState SetPercent(const std::filesystem::path& deploy, const std::string& channel,
                        std::uint32_t permyriad, const AnswerSigner& signer) {
    return Change(deploy, channel, signer, [&](ChannelState& state) {
        RefuseWhilePaused(state);
        RunningRollout(state);
        if (state.Halted)
            throw DeployError("the rollout of channel " + channel + " is halted (" + state.Halted->Why +
                              "): resume it first");
        state.Rollout->Permyriad = permyriad;
    });
}

ChannelState HaltRollout(const std::filesystem::path& deploy, const std::string& channel,
                         const std::string& why, bool keep, const AnswerSigner& signer) {
    return Change(deploy, channel, signer, [&](ChannelState& state) {
        RefuseWhilePaused(state);
        RunningRollout(state);
        state.Halted = HaltState{why, keep, UtcNow()};
    });
}

ChannelState ResumeRollout(const std::filesystem::path& deploy, const std::string& channel,
                           const AnswerSigner& signer) {
    return Change(deploy, channel, signer, [&](ChannelState& state) {
        RefuseWhilePaused(state);
        RunningRollout(state);
        if (!state.Halted) throw DeployError("the rollout of channel " + channel + " is not halted");
        state.Halted.reset();
    });
}

ChannelState CompleteRollout(const std::filesystem::path& deploy, const std::string& channel,
                             const AnswerSigner& signer) {
    return Change(deploy, channel, signer, [&](ChannelState& state) {
        RefuseWhilePaused(state);
        const std::string candidate = RunningRollout(state).Candidate;
        MakeStable(state, candidate);
        state.Rollout.reset();
        state.Halted.reset();
    });
}

ChannelState Rollback(const std::filesystem::path& deploy, const std::string& channel,
                      const AnswerSigner& signer) {
    return Change(deploy, channel, signer, [&](ChannelState& state) {
        RefuseWhilePaused(state);
        if (state.Rollout) {
            state.Rollout.reset();
            state.Halted.reset();
            return;
        }
        if (state.Previous.empty())
            throw DeployError("channel " + channel + " has no previous release to roll back to");
        state.Stable = state.Previous.front();
        state.Previous.erase(state.Previous.begin());
    });
}

ChannelState Pause(const std::filesystem::path& deploy, const std::string& channel, const std::string& why) {
    return Change(deploy, channel, {}, [&](ChannelState& state) {
        RefuseWhilePaused(state);
        if (state.Stable.empty()) throw DeployError("channel " + channel + " has no release to pause on");
        state.Paused = PauseState{why, UtcNow()};
    });
}

ChannelState Unpause(const std::filesystem::path& deploy, const std::string& channel) {
    return Change(deploy, channel, {}, [&](ChannelState& state) {
        if (!state.Paused) throw DeployError("channel " + channel + " is not paused");
        state.Paused.reset();
    });
}

ChannelState Shed(const std::filesystem::path& deploy, const std::string& channel,
                  std::optional<std::uint32_t> retryAfterSeconds) {
    if (retryAfterSeconds && (*retryAfterSeconds == 0 || *retryAfterSeconds > LongestRetryAfter))
        throw DeployError("--retry-after is 1 to 86400 seconds");
    return Change(deploy, channel, {}, [&](ChannelState& state) {
        if (!ReadChannel(deploy, channel)) throw DeployError("channel " + channel + " has no file");
        state.ShedRetryAfterSeconds = retryAfterSeconds;
    });
}

}  // namespace tools::deploy
