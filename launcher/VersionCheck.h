// The version check: the version request on its retry ladder, each answer checked for a release
// statement the device can trust when signing is on, then read into the launch's plan and
// published for the game's code.
//
// RequestVersionAsync sends the form fields to the version service until an answer comes that
// signing accepts. An answer with a staged rollout becomes the build this device takes
// (RolloutChoice.h: its bucket, or the settings' pin), the candidate checked as any answer is; the
// deploy's "no build for this app version" answer is a failed attempt; a 429 or 503 with
// Retry-After makes the next automatic retry wait what it asks (RetryAfter.h). A failed request and a refused
// answer climb the ladder alike (a refused answer may be a stale one a proxy served), the refusal with its
// own error line
// "[getVersion] release refused: {0}" at every rung; an accepted statement is logged as
// "[getVersion] release verified: ...". On success returns the answer's text and what its
// statement said; none when the ladder ended in a restart that returned. Never throws what a
// request throws.
//
// PlanFromAnswer reads the answer into a LaunchPlan whose build is the answer's, and publishes
// its members in PlatformSettings: with signing on, the members of the verified statement's signed
// answer, never the text around it. On failure (an empty text, a text the JSON reader rejects)
// throws the reader's error and publishes nothing.
//
// Main thread; the engine and the ladder must outlive the request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "launcher/LaunchPlan.h"
#include "launcher/ReleaseSignature.h"
#include "launcher/RetryLadder.h"
#include "platform/tasks/Task.h"

namespace platform::engine {
class Engine;
}

namespace game::launcher {

using VersionFields = std::vector<std::pair<std::string, std::string>>;

struct VersionAnswer {
    std::string Text;
    std::optional<AcceptedRelease> Release;
    ReleaseTarget Target;  // the requests the answer was checked for
    // The cache files of the build a staged rollout offered and this device did not take: a halt
    // or a rollback names it next, so cleanup keeps it.
    std::vector<std::string> RolloutSparedFiles = {};
    // This device's bucket for the answer's rollout, when it carries one (never the install id).
    std::optional<std::uint32_t> RolloutBucket = {};
    // The service's text as it came (Text is the build this device takes from it), for the log.
    std::string Received = {};
};

// The version request of this launch: its form fields for `buildType` and the app's own version
// text, in their order, and its address under the deployment's `platformHost`. The launcher and
// the host's early request make it from these, so that the two are always the same request.
VersionFields VersionRequestFields(std::uint8_t buildType, const std::string& gameVersion);
std::string VersionServiceUrl(const std::string& platformHost);

// The fields as one JSON object, members in their order, each value a JSON string.
std::string FieldsAsJson(const VersionFields& fields);

platform::tasks::Task<std::optional<VersionAnswer>> RequestVersionAsync(platform::engine::Engine& engine,
                                                                        RetryLadder& ladder, std::string url,
                                                                        VersionFields fields,
                                                                        SigningSettings signing);

LaunchPlan PlanFromAnswer(VersionAnswer answer, std::uint8_t buildType, SigningSettings signing);

// Reads a version answer's text and publishes its members (all of PlatformSettings but the build
// type). On failure throws the reader's error and publishes nothing.
VersionInfo PublishAnswer(const std::string& answer);

}  // namespace game::launcher
