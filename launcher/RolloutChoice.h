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
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "launcher/LastGoodBuild.h"
#include "platform/json/SettingKey.h"

namespace game::launcher {

// A QA device's override: "rollout": {"pin": "candidate" | "stable"} in the app's settings (an
// override file, say), whatever the device's bucket. Absent: the bucket decides.
enum class RolloutPin { None, Candidate, Stable };

struct RolloutSettings {
    RolloutPin Pin = RolloutPin::None;

    // From the "rollout" section (null: absent); a malformed value throws std::runtime_error naming it.
    static RolloutSettings FromSection(const nlohmann::json* section);
    // The keys of the "rollout" section, for the start-up check of the settings.
    static std::span<const platform::json::SettingKey> SettingKeys() noexcept;
};

struct RolloutChoice {
    std::string Answer;  // the answer text the launch goes on with
    bool TookCandidate = false;
    std::optional<std::uint32_t> Bucket;  // this device's bucket, when the answer carries a rollout
    std::uint32_t Permyriad = 0;          // the rollout's percentage in hundredths
    // The build the device did not take (the stable's or the candidate's): a halt or a rollback
    // names it next, so the cache keeps its files.
    std::optional<BuildIdentity> OtherBuild;
};

// Whether the device holds the packages the answer object names ("asmCore", "asmMain").
using HoldsBuild = std::function<bool(const std::string& asmCore, const std::string& asmMain)>;

// The answer this device goes on with. `answer` that is not a JSON object is returned unchanged
// (the reader after it refuses it as it always has). `installId` is asked only when the answer
// carries a rollout, so a device is given an id only once a rollout reaches it.
RolloutChoice ChooseRolloutBuild(const std::string& answer, const std::function<std::string()>& installId,
                                 RolloutPin pin, const HoldsBuild& holds);

// "no build for this app version": the deploy's answer to an app version none of its channel's
// releases serves ({"retcode": 1, "error": "..."}). True when `answer` is that answer; the version
// check then treats the attempt as failed (it retries on the ladder, and never loads a build).
bool IsNoBuildAnswer(const std::string& answer);
inline constexpr const char* NoBuildText = "no build for this app version";

}  // namespace game::launcher
