// ReleaseSignature: the app's check of the signed release statement in a version answer.
//
// Opt-in: without a "releaseSigning" section in the app's settings, answers are taken as they
// come (a section naming no key is a settings error, not a way to turn the check off). With one or
// two keys pinned (two while a producer rotates to a new key), an answer is accepted only when its
// statement (packages/ReleaseStatement.h) verifies under a pinned key, names this app, this
// platform, the channel this device asks for (its build type and isPre) and an app version range
// holding this app's version, has a counter at least the highest this device accepted on that
// channel, has not expired (give or take the settings' clock-skew tolerance), and when every
// member of the answer outside the statement is the same in the statement's signed answer. The
// launch then reads the signed answer only: nothing it acts on or hands to the game comes from
// outside the signature. The highest counter is kept per channel in the preferences and raised
// only once a launch reaches the game's entry, so a release that never starts cannot lock a
// device out of an older one, and a device moved to another channel is not held to the first.
//
// The settings, an object "releaseSigning" in the app's settings:
//   "publicKeys"        array of "ed25519:<base64>" texts (launcher-pack keygen prints one)
//   "clockSkewSeconds"  how far the device clock may be behind the producer's, default 300
//
// Main thread (the preferences are the engine's).
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "packages/ReleaseKeys.h"
#include "platform/json/SettingKey.h"

namespace platform::engine {
class Preferences;
}

namespace game::launcher {

struct SigningSettings {
    std::vector<packages::PublicKey> PublicKeys;
    std::chrono::seconds ClockSkew{300};

    bool IsOn() const noexcept { return !PublicKeys.empty(); }
    // `section` is the settings' "releaseSigning" member; null when they have none, which is the
    // one way to leave signing off. Otherwise the section names one or two valid keys: anything
    // else throws std::runtime_error naming the setting, since a misconfigured key must stop the
    // app at start, never turn the check off.
    static SigningSettings FromSection(const nlohmann::json* section);
    // The keys of the "releaseSigning" section, for the start-up check of the settings.
    static std::span<const platform::json::SettingKey> SettingKeys() noexcept;
};

// Which requests this device sends: what a statement must be made for.
struct ReleaseTarget {
    std::string App;
    std::string Platform;
    std::string BuildType;   // the version request's `buildType`
    std::string IsPre;       // the version request's `isPre`
    std::string AppVersion;  // the version request's `gameVersion`
};

// What an answer is checked against.
struct ReleaseContext {
    ReleaseTarget Target;
    std::uint64_t HighestCounter = 0;
    std::chrono::sys_seconds Now{};
};

// The answer's release cannot be trusted; what() says why, for the error line.
class ReleaseRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A statement that verified, with what the launch takes from it.
struct AcceptedRelease {
    std::uint64_t Counter = 0;
    std::uint64_t FallbackFloor = 0;
    std::string KeyId;
    std::string Expires;
    std::string Answer;     // the signed answer's JSON text: what the launch reads
    std::string Statement;  // the statement's exact text and
    std::string Signature;  // its signature's base64, as the answer carried them (for the record)
};

// Checks the statement in `answer` (the version answer's text). On success returns what the
// statement says; on failure throws ReleaseRefused. A text that is not a JSON object is not checked
// here (reading the answer fails it anyway) and yields none.
std::optional<AcceptedRelease> CheckSignedRelease(std::string_view answer, const SigningSettings& settings,
                                                  const ReleaseContext& context);

// Checks a statement kept from an earlier launch, for a fallback to its build: it must verify under
// a pinned key and be made for `target`, as CheckSignedRelease requires; its counter and expiry are
// not checked (the fallback floor of the current release stands for both). On failure throws
// ReleaseRefused.
AcceptedRelease CheckRecordedRelease(const std::string& statement, const std::string& signature,
                                     const SigningSettings& settings, const ReleaseTarget& target);

// The preference under which a channel's highest accepted counter is kept, as decimal text:
// "ReleaseCounter.<buildType>.<isPre>". The one counter of earlier launchers, "ReleaseCounter",
// counts for whichever channel the device asks for until a channel's counter is stored; that first
// store takes it over and removes it.
inline constexpr const char* LegacyReleaseCounterKey = "ReleaseCounter";
std::string ReleaseCounterKey(const ReleaseTarget& target);
std::uint64_t HighestAcceptedCounter(const platform::engine::Preferences& preferences,
                                     const ReleaseTarget& target);
// Stores `counter` for the target's channel when it is above the highest there and saves. On
// failure throws what Preferences::Save throws.
void RaiseAcceptedCounter(platform::engine::Preferences& preferences, const ReleaseTarget& target,
                          std::uint64_t counter);

}  // namespace game::launcher
