// LastGoodBuild: the device's memory of which builds started, and the fallback it allows.
//
// Opt-in (settings "lastGoodFallback"). Before the game's entry runs, the launch marks its build
// as starting; the build counts as started once the entry returned and a settings number of
// frames passed, or earlier when game code calls GameLauncher::ConfirmStarted. A launch whose
// build never reached started (the process crashed, was killed, or the entry failed) is counted
// at the next launch; a build that failed on `FailuresToMarkBad` launches in a row is bad. While
// the version answer keeps naming a bad build, Choose picks the last build that started instead;
// as soon as the answer names another build, that one runs again. With no started build to fall
// back to, the answer's build runs as always. One crash never marks a build bad unless the
// settings ask for a single failure.
//
// Each build is recorded with the release it ran under (RecordedRelease): the answer the game was
// handed and, with signing on, the statement and signature that verified it, so a fallback runs
// and publishes the fallback's own release, checked again, never the current answer's members.
//
// The record is one JSON text in the preferences under PreferenceKey, saved atomically at each
// mark, so a crash between two marks leaves the first. A record an earlier launcher wrote holds no
// release; it still names the builds. A record that cannot be saved costs a
// warning, never the launch. Main thread.
//
// The settings, an object "lastGoodFallback" in the app's settings:
//   "enabled"             false unless set
//   "failuresToMarkBad"   launches in a row a build may fail before it is bad, default 2
//   "startedAfterFrames"  frames after the entry returned until the build counts as started,
//                         default 300 (about 5 s at 60 frames a second)
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/json/SettingKey.h"

namespace platform::engine {
class Log;
class Preferences;
}  // namespace platform::engine

namespace game::launcher {

// A build as the version answer names it.
struct BuildIdentity {
    std::string AsmCore;
    std::string AsmMain;
    std::string AsmMetas;

    bool operator==(const BuildIdentity&) const = default;
    // "asmCore <digest>, asmMain <digest>, asmMetas <tag>", for log lines.
    std::string Describe() const;
};

// The sandbox cache files of `build`: its two packages and its metadata copy with its digest.
std::vector<std::string> CacheFilesOf(const BuildIdentity& build);

// The release a build ran under, as its launch read it. Empty texts where it was not known: an
// unsigned launch keeps no statement, and a record of an earlier launcher keeps nothing.
struct RecordedRelease {
    std::string Answer;     // the version answer's members the game was handed (a JSON object text)
    std::string Statement;  // the signed statement's exact text
    std::string Signature;  // its signature, base64

    bool operator==(const RecordedRelease&) const = default;
};

struct FallbackSettings {
    bool Enabled = false;
    std::int32_t FailuresToMarkBad = 2;
    std::uint64_t StartedAfterFrames = 300;

    // `section` is the settings' "lastGoodFallback" member, null when they have none (the
    // defaults: off). A malformed value throws std::runtime_error naming the setting.
    static FallbackSettings FromSection(const nlohmann::json* section);
    // The keys of the "lastGoodFallback" section, for the start-up check of the settings.
    static std::span<const platform::json::SettingKey> SettingKeys() noexcept;
};

class LastGoodBuild {
public:
    static constexpr const char* PreferenceKey = "LastGoodBuild";

    // The preferences and the log must outlive the object.
    LastGoodBuild(platform::engine::Preferences& preferences, platform::engine::Log& log,
                  FallbackSettings settings);

    struct Choice {
        BuildIdentity Build;                     // what this launch runs
        std::optional<BuildIdentity> BadAnswer;  // set when Build replaces the answer's bad build
        RecordedRelease Release;                 // with BadAnswer: the release Build was started under
    };
    // Counts the last launch's failure if it never reached started, then picks this launch's build.
    // A fallback is only offered: with signing on, the caller checks Release before it runs Build.
    Choice Choose(const BuildIdentity& answered);

    // The cache file names of the build a launch would fall back to, which stale-file cleanup
    // must leave alone; none without a started build.
    std::vector<std::string> FallbackCacheFiles() const;

    // Marks `build`, run under `release`, as starting; AwaitStarted then marks it started after the
    // settings' frames.
    void MarkStarting(const BuildIdentity& build, const RecordedRelease& release);
    void AwaitStarted() const;

    // Marks the build of the current launch as started now, if it is still waiting for that.
    static void ConfirmStarted() noexcept;
    // True from MarkStarting until the build is marked started (or could not be): what a caller
    // that ends the process after a launch waits out, so the fallback has a build to return to.
    static bool AwaitingStarted() noexcept;

private:
    struct Record;
    Record Load() const;
    void Save(const Record& record) const noexcept;

    platform::engine::Preferences& _preferences;
    platform::engine::Log& _log;
    FallbackSettings _settings;
};

}  // namespace game::launcher
