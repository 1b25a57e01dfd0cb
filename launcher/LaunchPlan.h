// LaunchPlan: what the version check decided for this launch, handed as one value to the steps
// that follow it (the metadata supplement, the package fetch, the entry).
//
// Made once the version answer has been read and checked (VersionCheck.h), and fixed once the
// build this launch loads has been chosen (ReleaseGuards.h): from then on no step changes it, and
// each reads only what it is handed. What a later decision adds to the launch (another build
// picked for this device, a statement that vouches for a fallback) is decided before the plan is
// fixed and becomes one of its members, never a field of the launcher.
//
// A plain value: copied and moved freely; main thread like every launch step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "launcher/LastGoodBuild.h"
#include "launcher/PackagePatches.h"
#include "launcher/ReleaseSignature.h"
#include "launcher/VersionInfo.h"

namespace game::launcher {

struct LaunchPlan {
    // The answer's members, as they were published.
    VersionInfo Answer;
    // The build this launch loads: the answer's, or the last build that started when the answer's
    // build is bad.
    BuildIdentity Build;
    // What the answer's verified statement says, when signing is on: its counter is kept as the
    // highest accepted once the entry is reached.
    std::optional<AcceptedRelease> Release;
    // The release Build runs under, recorded with it by the last-good fallback: the answer's (its
    // signed answer and statement when signing is on), or the fallback's own once it is taken.
    RecordedRelease Ran;
    // The signing settings and the requests this device sends, which a fallback's recorded
    // statement is checked against again.
    SigningSettings Signing;
    ReleaseTarget Target;
    // The last-good fallback's settings, when it is on: the entry marks Build with them.
    std::optional<FallbackSettings> Fallback;
    // The cache files of the build the launch may fall back to, and of the build a staged rollout
    // offered and this device did not take, which stale-file cleanup keeps.
    std::vector<std::string> SparedCacheFiles;
    // This device's bucket (0 to 9999) for a staged rollout the answer carried; what a report may
    // name instead of the install id, which never leaves the device.
    std::optional<std::uint32_t> RolloutBucket;
    // The answer's patches from earlier packages to the ones it names.
    PackagePatches Patches;
};

}  // namespace game::launcher
