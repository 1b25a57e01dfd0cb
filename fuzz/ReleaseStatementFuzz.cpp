// The signed release's fuzz entry: the input is what a version answer carries as its release
// statement and signature texts. The statement reader either gives a statement or throws
// StatementFormatError with a text, and a statement it gives is written and read back to the same
// statement; the base64 reader either gives bytes or throws ReleaseKeyError, and bytes it gives
// are written and read back unchanged.
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzFinding.h"
#include "fuzz/FuzzTargets.h"
#include "packages/ReleaseKeys.h"
#include "packages/ReleaseStatement.h"

namespace game::fuzz {

namespace {

bool ReadsAsBase64(std::string_view text) {
    try {
        const auto bytes = packages::DecodeBase64(text);
        Require(packages::DecodeBase64(packages::EncodeBase64(bytes)) == bytes,
                "bytes read from base64 are written and read back unchanged");
        return true;
    } catch (const packages::ReleaseKeyError& error) {
        Require(*error.what() != '\0', "refused base64 has a text");
        return false;
    }
}

}  // namespace

int FuzzReleaseStatement(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool base64 = ReadsAsBase64(text);
    packages::ReleaseStatement statement;
    try {
        statement = packages::ParseStatement(text);
    } catch (const packages::StatementFormatError& error) {
        Require(*error.what() != '\0', "a refused statement has a text");
        return base64 ? FuzzAccepted : FuzzRefused;
    }
    Require(packages::ParseStatement(packages::StatementText(statement)) == statement,
            "a statement read from a text is written and read back to the same statement");
    return FuzzAccepted;
}

}  // namespace game::fuzz
