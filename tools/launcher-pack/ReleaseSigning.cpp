/*
 * Checks a request to sign a version answer and builds the signed answer from it. SignAnswer first
 * runs the checks of CheckSigningRequest, then writes the answer as JSON text into a statement,
 * signs the statement's text, and puts text and signature on the answer as two members. A refused
 * request throws before anything is signed. SignedCounterOf reads the counter back out of an
 * answer file signed earlier, and ParseCounter reads one given as text.
 */
#include "tools/launcher-pack/ReleaseSigning.h"

#include <fmt/format.h>

#include <system_error>

#include "packages/ReleaseKeys.h"
#include "tools/launcher-pack/InputFile.h"

namespace game::packages::pack {

namespace {

void CheckCounters(const SigningRequest& signing) {
    if (signing.Counter > MaxCounter)
        throw SigningRefused(
            fmt::format("the counter {0} is above {1}, the largest every JSON reader reads exactly",
                        signing.Counter, MaxCounter));
    if (signing.FallbackFloor > signing.Counter)
        throw SigningRefused(fmt::format("the fallback floor {0} is above the release's counter {1}",
                                         signing.FallbackFloor, signing.Counter));
    // Without a previous counter there is nothing to stay above, so neither the order nor the jump
    // is checked.
    if (!signing.PreviousCounter) return;
    const std::uint64_t previous = *signing.PreviousCounter;
    if (signing.Counter <= previous)
        throw SigningRefused(fmt::format(
            "the counter {0} is not above {1}, the counter of the answer it replaces: devices that took "
            "{1} would refuse it; give --counter {2}",
            signing.Counter, previous, previous + 1));
    // The subtraction cannot wrap, because a counter at or below the previous one was refused just
    // above. With a previous counter of 40, 1040 passes and 1041 needs ForceCounter.
    if (signing.Counter - previous > MaxCounterJump && !signing.ForceCounter)
        throw SigningRefused(fmt::format(
            "the counter {0} jumps {1} over {2}, the counter of the answer it replaces (at most {3} without "
            "--force-counter): every later release would have to stay above it",
            signing.Counter, signing.Counter - previous, previous, MaxCounterJump));
}

std::chrono::sys_seconds Expiry(const SigningRequest& signing, std::chrono::sys_seconds now) {
    if (signing.ValidFor <= std::chrono::seconds(0))
        throw SigningRefused("a signed release needs a positive --expires duration");
    if (signing.ValidFor > MaxPlainValidity && !signing.LongExpiry)
        throw SigningRefused(fmt::format(
            "--expires is {0} days ahead, more than {1}: devices refuse the release once it expires, so "
            "check the duration, or give --long-expiry",
            signing.ValidFor.count() / 86400, MaxPlainValidity.count()));
    // Compares with the time left instead of adding first, so a huge duration is refused before
    // the sum below could overflow.
    if (signing.ValidFor > LatestUtcTime() - now)
        throw SigningRefused("--expires reaches past " + UtcTimeText(LatestUtcTime()) +
                             ", the last time a statement can name");
    return now + signing.ValidFor;
}

void CheckNames(const SigningRequest& signing) {
    if (signing.App.empty()) throw SigningRefused("a signed release names its app (--app)");
    if (signing.Platform.empty())
        throw SigningRefused("a signed release names its platform (--app-platform)");
    try {
        signing.Channel.Check();
    } catch (const StatementFormatError& error) {
        throw SigningRefused(error.what());
    }
}

}  // namespace

void CheckSigningRequest(const nlohmann::ordered_json& answer, const SigningRequest& signing,
                         std::chrono::sys_seconds now) {
    if (!answer.is_object()) throw SigningRefused("only a version answer, a JSON object, is signed");
    CheckNames(signing);
    CheckCounters(signing);
    // The returned time is dropped, and so is the key read next: both calls are here for what they
    // throw.
    Expiry(signing, now);
    ReadPublicKeyOfKeyFile(signing.KeyFile);
}

nlohmann::ordered_json SignAnswer(const nlohmann::ordered_json& answer, const SigningRequest& signing,
                                  std::chrono::sys_seconds now) {
    CheckSigningRequest(answer, signing, now);
    nlohmann::ordered_json signedAnswer = answer;
    // An answer that was signed before would otherwise carry its old statement and signature
    // inside the new statement. Erasing an absent member does nothing.
    signedAnswer.erase(StatementMember);
    signedAnswer.erase(SignatureMember);
    ReleaseStatement statement;
    statement.App = signing.App;
    statement.Platform = signing.Platform;
    statement.Channel = signing.Channel;
    statement.AppVersions = signing.AppVersions;
    statement.Counter = signing.Counter;
    statement.FallbackFloor = signing.FallbackFloor;
    statement.Expires = Expiry(signing, now);
    statement.KeyId = KeyId(ReadPublicKeyOfKeyFile(signing.KeyFile));
    // Dumped before the two members are added, so the statement holds the answer without itself. A
    // member set after this line would not be covered by the signature.
    statement.Answer = signedAnswer.dump();
    const std::string text = StatementText(statement);
    const auto signature = SignWithKeyFile(
        signing.KeyFile, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // Has to be the very string that was signed: the signature covers its bytes, so even a change
    // of spacing would break it.
    signedAnswer[StatementMember] = text;
    signedAnswer[SignatureMember] = EncodeBase64(signature);
    return signedAnswer;
}

std::optional<std::uint64_t> SignedCounterOf(const std::filesystem::path& answerFile) {
    std::error_code error;
    if (!std::filesystem::exists(answerFile, error)) return std::nullopt;
    const auto bytes = ReadInputFile(answerFile);
    const auto answer = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!answer.is_object())
        throw SigningRefused(
            answerFile.string() +
            " is not a version answer, so the counter to stay above is unknown; move it away");
    const auto statement = answer.find(StatementMember);
    if (statement == answer.end()) return std::nullopt;
    // Read as loosely as an older release's statement may be written: only its counter matters here.
    const auto json = statement->is_string()
                          ? nlohmann::json::parse(statement->get<std::string>(), nullptr, false)
                          : nlohmann::json();
    // The order of the tests matters: operator[] on a const object needs the key to exist, and the
    // type test keeps negative and fractional counters away from get. A statement that is not a
    // string became null above and fails the first test.
    if (!json.is_object() || !json.contains("counter") || !json["counter"].is_number_unsigned() ||
        json["counter"].get<std::uint64_t>() > MaxCounter)
        throw SigningRefused(answerFile.string() +
                             " carries a release statement without a readable counter, so the counter to "
                             "stay above is unknown; move it away");
    return json["counter"].get<std::uint64_t>();
}

std::uint64_t ParseCounter(const std::string& text) {
    // At most sixteen digits keeps std::stoull from overflowing. 9007199254740992 has sixteen, so
    // it passes here and is refused by the MaxCounter test. Leading zeros are accepted: 007 gives
    // 7.
    const bool digits =
        !text.empty() && text.size() <= 16 && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoull(text) > MaxCounter)
        throw std::invalid_argument(
            fmt::format("a counter is a whole number from 0 to {0}: {1}", MaxCounter, text));
    return std::stoull(text);
}

}  // namespace game::packages::pack
