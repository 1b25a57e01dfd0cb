// ReleaseSigning: the producer's one way to sign a version answer. Every tool that writes a signed
// answer (a release, a channel's new answer) calls SignAnswer on the complete answer, after every
// member is in it: the statement (packages/ReleaseStatement.h) then carries all of them, the ones
// this tool knows and any added later, and a device takes what it acts on from there.
//
// The checks here stand between a release engineer's typo and a fleet that refuses every later
// release: a counter outside 0..2^53-1, a counter not above the one the channel carries now, a jump
// of more than 1000 over it (unless forced), an expiry more than 366 days ahead (unless asked for)
// or past 9999-12-31, a fallback floor above the counter.
//
// Works on the calling thread; reads the key file; keeps nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "packages/AppVersionRange.h"
#include "packages/ReleaseStatement.h"

namespace game::packages::pack {

inline constexpr std::uint64_t MaxCounterJump = 1000;
inline constexpr std::chrono::days MaxPlainValidity{366};

struct SigningRequest {
    std::filesystem::path KeyFile;  // empty: an unsigned answer
    std::uint64_t Counter = 0;
    // The counter the channel's current answer carries, if it is signed: the new one must be above.
    std::optional<std::uint64_t> PreviousCounter;
    bool ForceCounter = false;  // allows a jump of more than MaxCounterJump over PreviousCounter
    std::uint64_t FallbackFloor = 0;
    std::chrono::seconds ValidFor{0};
    bool LongExpiry = false;  // allows ValidFor beyond MaxPlainValidity
    std::string App;
    std::string Platform = "android";
    ReleaseChannel Channel;
    AppVersionRange AppVersions;
};

// A signing request a producer must not sign; what() says why and what to give instead.
class SigningRefused : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Checks `signing` (everything above, and that the key file holds an Ed25519 private key) without
// signing anything, so a tool refuses before it writes a file. On failure throws SigningRefused,
// or ReleaseKeyError for an unreadable key.
void CheckSigningRequest(const nlohmann::ordered_json& answer, const SigningRequest& signing,
                         std::chrono::sys_seconds now);

// The signed answer: `answer` (its own releaseStatement and releaseSignature members dropped)
// with a statement over all its other members, good until now + ValidFor, and its signature.
// On failure throws what CheckSigningRequest throws; nothing is written.
nlohmann::ordered_json SignAnswer(const nlohmann::ordered_json& answer, const SigningRequest& signing,
                                  std::chrono::sys_seconds now);

// The counter of the signed statement in a version answer file; none when the file does not exist
// or its answer is not signed. A file that exists but cannot be read as a signed answer, or whose
// counter is not one a device reads (above 2^53-1), throws SigningRefused: the counter to stay
// above is then unknown.
std::optional<std::uint64_t> SignedCounterOf(const std::filesystem::path& answerFile);

// "0" to "9007199254740991" in decimal digits; anything else throws std::invalid_argument.
std::uint64_t ParseCounter(const std::string& text);

}  // namespace game::packages::pack
