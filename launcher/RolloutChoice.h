// RolloutChoice: which build of a version answer this device runs, when the answer carries a
// staged rollout (the additive "rollout" member: {"percent", "salt", "candidate": {a complete
// version answer}, "halted"}; tools/deploy/DeployLayout.h says how the release side writes it).
//
// The device takes the candidate when its bucket for the rollout's salt (packages/RolloutBucket.h)
// is inside the percentage, or when its settings pin it to the candidate; it keeps the stable
// build (the answer's own members) when pinned to it or outside. A halted rollout that kept its
// candidate gives it only to a device inside the cohort that already holds it (HoldsBuild: its
// packages are in the cache). An answer without the member, or whose member is not of that form,
// is the answer as it came: every step after reads it exactly as before.
//
// Pure function of its inputs; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace game::launcher {

// A QA device's override: "rollout": {"pin": "candidate" | "stable"} in the app's settings.
enum class RolloutPin { None, Candidate, Stable };

struct RolloutChoice {
    std::string Answer;  // the answer text the launch goes on with
    bool TookCandidate = false;
    std::optional<std::uint32_t> Bucket;  // this device's bucket, when the answer carries a rollout
};

// Whether the device holds the packages the answer object names ("asmCore", "asmMain").
using HoldsBuild = std::function<bool(const std::string& asmCore, const std::string& asmMain)>;

// The answer this device goes on with. `answer` that is not a JSON object is returned unchanged
// (the reader after it refuses it as it always has).
RolloutChoice ChooseRolloutBuild(const std::string& answer, std::string_view installId, RolloutPin pin,
                                 const HoldsBuild& holds);

// "no build for this app version": the deploy's answer to an app version none of its channel's
// releases serves ({"retcode": 1, "error": "..."}). True when `answer` is that answer; the version
// check then treats the attempt as failed (it retries on the ladder, and never loads a build).
bool IsNoBuildAnswer(const std::string& answer);
inline constexpr const char* NoBuildText = "no build for this app version";

}  // namespace game::launcher
