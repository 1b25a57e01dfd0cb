// ReleaseStatement: what a release producer signs about one release, and how it travels.
//
// The version answer carries two more members beside the ones the launcher always reads:
//
//   "releaseStatement"  the statement, a JSON object written as text inside a JSON string, so that
//                       version services pass its exact bytes through untouched
//   "releaseSignature"  base64 of the Ed25519 signature over those exact bytes (64 bytes)
//
// The statement's members:
//
//   app            the app identifier the release is for ("com.example.game")
//   platform       the platform name the release is for ("android", "ios", "linux", ...)
//   asmCore        the Game.Core package digest the answer names
//   asmMain        the Game.Main package digest
//   asmMetas       the metadata tag
//   serverVersion  the release's version text
//   counter        a number the producer raises with every release (rollback protection)
//   expires        when the statement stops being good, UTC, "YYYY-MM-DDTHH:MM:SSZ" (freeze
//                  protection: an old answer cannot be replayed forever)
//   keyId          the id of the key that signed it (ReleaseKeys.h)
//
// Stateless and thread safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace game::packages {

inline constexpr const char* StatementMember = "releaseStatement";
inline constexpr const char* SignatureMember = "releaseSignature";

struct ReleaseStatement {
    std::string App;
    std::string Platform;
    std::string AsmCore;
    std::string AsmMain;
    std::string AsmMetas;
    std::string ServerVersion;
    std::uint64_t Counter = 0;
    std::chrono::sys_seconds Expires{};
    std::string KeyId;
};

class StatementFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The statement as its JSON text, members in the order above.
std::string StatementText(const ReleaseStatement& statement);

// Reads a statement text. On failure throws StatementFormatError naming what is missing or wrong:
// not a JSON object, a member missing or of another type, a counter below zero, an expiry not in
// the form above.
ReleaseStatement ParseStatement(std::string_view text);

// "YYYY-MM-DDTHH:MM:SSZ" and back; ParseUtcTime throws StatementFormatError on any other text.
std::string UtcTimeText(std::chrono::sys_seconds time);
std::chrono::sys_seconds ParseUtcTime(std::string_view text);

}  // namespace game::packages
