// The version check: the version request on its retry ladder, each answer checked for a release
// statement the device can trust when signing is on, then read into the launch's plan and
// published for the game's code.
//
// RequestVersionAsync sends the form fields to the version service until an answer comes that
// signing accepts. A failed request and a refused answer climb the ladder alike (a refused answer
// may be a stale one a proxy served), the refusal with its own error line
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
};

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
