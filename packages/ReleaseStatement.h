// ReleaseStatement: what a release producer signs about one version answer, and how it travels.
//
// The version answer carries two more members beside the ones the launcher reads:
//
//   "releaseStatement"  the statement, a JSON object written as text inside a JSON string, so that
//                       version services pass its exact bytes through untouched
//   "releaseSignature"  base64 of the Ed25519 signature over those exact bytes (64 bytes)
//
// The statement's members, in this order:
//
//   app            the app identifier the release is for ("com.example.game")
//   platform       the platform name the release is for ("android", "ios", "linux", ...)
//   channel        the requests it answers, as the version request sends them: {"buildType":
//                  "<0..255>" or "*" for every build type, "isPre": "0" or "1"}
//   appVersions    the app versions it serves, {"min": "...", "max": "..."} (AppVersionRange.h;
//                  an empty bound is open)
//   counter        a number the producer raises with every release of a channel (rollback
//                  protection)
//   fallbackFloor  the lowest counter a device may fall back to while this release is current
//   expires        when the statement stops being good, UTC, "YYYY-MM-DDTHH:MM:SSZ" (freeze
//                  protection: an old answer cannot be replayed forever)
//   keyId          the id of the key that signed it (ReleaseKeys.h)
//   asmCore, asmMain, asmMetas, serverVersion
//                  copies of the answer's members of these names, for devices whose launcher
//                  predates the signed answer and reads them here; a copy that differs from the
//                  answer is malformed
//   answer         the complete version answer it was made for: every member but the two above,
//                  whatever they are (digests, addresses, a rollout, patches), so no member the
//                  launch acts on or hands to the game escapes the signature
//
// Counters are whole numbers from 0 to 2^53-1, the range every JSON reader reads exactly.
//
// Stateless and thread safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "packages/AppVersionRange.h"

namespace game::packages {

inline constexpr const char* StatementMember = "releaseStatement";
inline constexpr const char* SignatureMember = "releaseSignature";
inline constexpr std::uint64_t MaxCounter = (std::uint64_t{1} << 53) - 1;
inline constexpr const char* AnyBuildType = "*";

class StatementFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The version requests a statement answers.
struct ReleaseChannel {
    std::string BuildType = AnyBuildType;  // the request's `buildType` text, or AnyBuildType
    std::string IsPre = "0";               // the request's `isPre` text

    bool Serves(std::string_view buildType, std::string_view isPre) const;
    // Throws StatementFormatError unless the build type is "*" or 0 to 255 in plain decimal and
    // isPre is "0" or "1".
    void Check() const;
    // "build type 3, isPre 0" (or "every build type, isPre 0"), for messages.
    std::string Describe() const;
    bool operator==(const ReleaseChannel&) const = default;
};

struct ReleaseStatement {
    std::string App;
    std::string Platform;
    ReleaseChannel Channel;
    AppVersionRange AppVersions;
    std::uint64_t Counter = 0;
    std::uint64_t FallbackFloor = 0;
    std::chrono::sys_seconds Expires{};
    std::string KeyId;
    std::string Answer = "{}";  // the signed answer, a JSON object text

    bool operator==(const ReleaseStatement&) const = default;
};

// The statement as its JSON text, members in the order above. Throws StatementFormatError when
// `Answer` is not a JSON object text, a counter is above MaxCounter or the expiry is past
// 9999-12-31T23:59:59Z.
std::string StatementText(const ReleaseStatement& statement);

// Reads a statement text strictly: exactly one JSON object and nothing after it (no NUL byte, no
// white space), no member twice at any depth (whatever escapes spell it), every member above of
// its type, counters whole numbers up to MaxCounter, the expiry in the form above. On failure
// throws StatementFormatError saying what is wrong. `Answer` comes back as the compact text of
// the signed answer object.
ReleaseStatement ParseStatement(std::string_view text);

// "YYYY-MM-DDTHH:MM:SSZ" and back; years 0000 to 9999. ParseUtcTime throws StatementFormatError on
// any other text.
std::string UtcTimeText(std::chrono::sys_seconds time);
std::chrono::sys_seconds ParseUtcTime(std::string_view text);
// The last second UtcTimeText can write, 9999-12-31T23:59:59Z.
std::chrono::sys_seconds LatestUtcTime();

}  // namespace game::packages
