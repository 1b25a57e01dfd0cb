// ReleaseSignature: the app's check of the signed release statement in a version answer.
//
// Opt-in: without a "releaseSigning" section in the app's settings, answers are taken as they
// come (a section naming no key is a settings error, not a way to turn the check off). With one or
// two keys pinned (two while a producer rotates to a new key), an answer is accepted only when its
// statement (packages/ReleaseStatement.h) verifies under a pinned key, names this app and this
// platform, carries exactly the digests, tag and version the answer gives the launch, has a counter
// at least the highest this device accepted, and has not expired (give or take the settings'
// clock-skew tolerance). The highest counter is kept in the preferences and raised only once a
// launch reaches the game's entry, so a release that never starts cannot lock a device out of
// an older one.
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

// What an answer is checked against.
struct ReleaseContext {
    std::string App;
    std::string Platform;
    std::uint64_t HighestCounter = 0;
    std::chrono::system_clock::time_point Now;
};

// The answer's release cannot be trusted; what() says why, for the error line.
class ReleaseRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What an accepted statement says of itself, for the log.
struct AcceptedRelease {
    std::uint64_t Counter = 0;
    std::string KeyId;
    std::string Expires;
};

// Checks the statement in `answer` (the version answer's text). On success returns what the
// statement says; on failure throws ReleaseRefused. A text that is not a JSON object is not checked
// here (reading the answer fails it anyway) and yields none.
std::optional<AcceptedRelease> CheckSignedRelease(std::string_view answer, const SigningSettings& settings,
                                                  const ReleaseContext& context);

// The preference under which the highest accepted counter is kept, as decimal text.
inline constexpr const char* ReleaseCounterKey = "ReleaseCounter";
std::uint64_t HighestAcceptedCounter(const platform::engine::Preferences& preferences);
// Stores `counter` when it is above the stored one and saves. On failure throws what
// Preferences::Save throws.
void RaiseAcceptedCounter(platform::engine::Preferences& preferences, std::uint64_t counter);

}  // namespace game::launcher
