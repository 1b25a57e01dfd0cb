// The producer's side of signed releases: the key file launcher-pack keygen writes, and the signed
// statement launcher-pack release --sign adds to version.json over the release it writes, the
// refusals that keep a typo from locking devices out, and the strict statement reader's dates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <tuple>

#include "packages/AppVersionRange.h"
#include "packages/ReleaseKeys.h"
#include "packages/ReleaseStatement.h"
#include "tests/engine/TestEngine.h"
#include "tests/release/ReleaseFiles.h"
#include "tools/launcher-pack/Release.h"

namespace {

using namespace release_test;
using namespace game::packages;
namespace fs = std::filesystem;

// The span borrows the string's storage, so the string has to outlive every use of the result. The
// length leaves out the terminating null, which matters because a signature covers an exact run of
// bytes.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(SigningKey, IsWrittenForItsOwnerOnlyAndNeverReplaced) {
    testing_support::TemporaryFolder folder;
    const fs::path path = folder.Path() / "release.key";
    const PublicKey key = GenerateKeyFile(path);

    // The word struct is needed because stat names both a type and the function called on the next
    // line.
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the nine permission
    // bits: 0600 is read and write for the owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadPublicKeyOfKeyFile(path), key);
    // The text is compared as well as the exception, because a writer that truncated the file
    // first and threw afterwards would still satisfy EXPECT_THROW.
    const std::string before = ReadText(path);
    EXPECT_THROW(GenerateKeyFile(path), ReleaseKeyError);
    EXPECT_EQ(ReadText(path), before) << "an existing key was replaced";
    EXPECT_EQ(ParsePublicKeyText(PublicKeyText(key)), key);
}

TEST(SigningKey, PublicKeyTextsThatAreNotKeysAreRefused) {
    // Each text fails in its own way, for example no body after the prefix, another algorithm's
    // prefix, or AAAA, which is valid base64 but holds only 3 bytes where an Ed25519 public key
    // has 32.
    for (const char* text : {"", "ed25519:", "rsa:AAAA", "ed25519:AAAA", "ed25519:not base64!",
                             "ed25519:zS0ewrEincermmN/oPZdbp7aabbaxfmf8nxIVUt44f8"})
        EXPECT_THROW(ParsePublicKeyText(text), ReleaseKeyError) << text;
}

// The example modules' release into `folder`, signed by `keyFile` with `counter`.
pack::ReleaseRequest SignedRelease(const fs::path& folder, const fs::path& keyFile, std::uint64_t counter) {
    // PreviousCounter, ForceCounter and LongExpiry keep their defaults here; a test that needs
    // them sets them on the returned request.
    pack::ReleaseRequest request;
    request.Modules = {{"Game.Core", ModuleImage("Game.Core"), SymbolImage("Game.Core")},
                       {"Game.Main", ModuleImage("Game.Main"), SymbolImage("Game.Main")}};
    request.MetadataPackage = ShippedMetadata;
    request.Folder = folder;
    request.Host = {Player};
    request.Answer.ServerVersion = "3.2.1";
    request.Answer.Url = "https://game.example";
    request.Answer.Wss = "wss://game.example/ws";
    request.Signing.KeyFile = keyFile;
    request.Signing.Counter = counter;
    // A length of time, not a date: the expiry is this much after the moment of signing.
    request.Signing.ValidFor = std::chrono::hours(24);
    request.Signing.App = "com.example.game";
    request.Signing.Channel = {"3", "1"};
    request.Signing.AppVersions = {"1.4.0", "1.9.99"};
    // The floor may not be above the counter, so a caller that passes a counter under 40 has to
    // lower this as well.
    request.Signing.FallbackFloor = 40;
    return request;
}

TEST(SignedReleaseWriter, CarriesAStatementOverTheWholeAnswerThatVerifiesUnderTheKey) {
    testing_support::TemporaryFolder folder;
    const fs::path keyFile = folder.Path() / "release.key";
    const PublicKey key = GenerateKeyFile(keyFile);
    const auto request = SignedRelease(folder.Path() / "release", keyFile, 42);
    // Taken before the release is written, so that it can only be earlier than the moment the
    // writer signs at.
    const auto before = std::chrono::system_clock::now();

    pack::WriteRelease(request);

    auto answer = nlohmann::json::parse(ReadText(request.Folder / "version.json"));
    // The statement is a JSON string inside the answer, not a nested object. The signature is
    // checked over the characters of that string, so they must be used as they stand and not be
    // parsed and written again first.
    const std::string text = answer.at(StatementMember);
    const auto signature = DecodeBase64(answer.at(SignatureMember).get<std::string>());
    EXPECT_TRUE(VerifySignature(key, Bytes(text), signature));
    const ReleaseStatement statement = ParseStatement(text);
    EXPECT_EQ(statement.App, "com.example.game");
    EXPECT_EQ(statement.Platform, "android");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(statement.Channel, (ReleaseChannel{"3", "1"}));
    EXPECT_EQ(statement.AppVersions, (AppVersionRange{"1.4.0", "1.9.99"}));
    EXPECT_EQ(statement.Counter, 42u);
    EXPECT_EQ(statement.FallbackFloor, 40u);
    EXPECT_EQ(statement.KeyId, KeyId(key));
    // Expiries are whole seconds, so the start is rounded down too. With a start at 10:00:00.7, a
    // statement signed within the same second expires at 10:00:00 the next day, which would be
    // less than the unrounded bound.
    EXPECT_GE(statement.Expires, std::chrono::floor<std::chrono::seconds>(before) + std::chrono::hours(24));
    // The statement and its signature cannot be part of what they sign, so both are removed before
    // the rest is compared with the signed answer.
    answer.erase(StatementMember);
    answer.erase(SignatureMember);
    EXPECT_EQ(nlohmann::json::parse(statement.Answer), answer) << "every other member is signed";
    EXPECT_EQ(StatementText(statement), text) << "the statement reads back to its exact bytes";
}

TEST(SignedReleaseWriter, SignsMembersItDoesNotKnowAndReplacesAnEarlierStatement) {
    testing_support::TemporaryFolder folder;
    const fs::path keyFile = folder.Path() / "release.key";
    GenerateKeyFile(keyFile);
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    nlohmann::ordered_json answer = {{"asmCore", "c"}, {"rollout", {{"percent", 5}, {"salt", "s1"}}}};
    const auto first = pack::SignAnswer(answer, SignedRelease(folder.Path(), keyFile, 47).Signing, now);
    // The answer changes after the first signing and gets the old statement back. The second
    // signing has to cover the new member and leave the old statement out of the signed text, or
    // the comparison below finds one member too many.
    answer["patches"] = {{"Game.Core", {"d1"}}};
    answer[StatementMember] = first[StatementMember];

    const auto second = pack::SignAnswer(answer, SignedRelease(folder.Path(), keyFile, 48).Signing, now);

    const auto statement = ParseStatement(second.at(StatementMember).get<std::string>());
    // Both sides are parsed, so spacing and member order do not count, only the members and their
    // values.
    EXPECT_EQ(nlohmann::json::parse(statement.Answer),
              nlohmann::json::parse(R"({"asmCore":"c","rollout":{"percent":5,"salt":"s1"},)"
                                    R"("patches":{"Game.Core":["d1"]}})"));
    EXPECT_EQ(statement.Counter, 48u);
}

// Devices whose launcher predates the signed answer read the digests and the version from the
// statement itself: a new statement keeps them, so a packer upgrade does not lock those devices out.
TEST(StatementReader, CarriesWhatEarlierLaunchersReadAndRefusesACopyThatDiffersFromTheAnswer) {
    ReleaseStatement statement;
    statement.App = "com.example.game";
    statement.Platform = "android";
    statement.Counter = 9;
    // The text form of a date has no fractions of a second, so an unrounded time would not come
    // back equal in the round trip below.
    statement.Expires = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    statement.KeyId = "k";
    statement.Answer = R"({"asmCore":"c1","asmMain":"m1","asmMetas":"t1","serverVersion":"1.0.6","url":"u"})";
    const std::string text = StatementText(statement);

    const auto json = nlohmann::ordered_json::parse(text);
    for (const char* name : {"asmCore", "asmMain", "asmMetas", "serverVersion", "app", "platform", "counter",
                             "expires", "keyId"})
        EXPECT_TRUE(json.contains(name)) << name;
    EXPECT_EQ(json.at("asmCore"), "c1");
    EXPECT_EQ(ParseStatement(text), statement);

    std::string tampered = text;
    // The pattern and its replacement are both 14 characters, and only the first match changes, so
    // the text stays valid JSON in which one copy says c9 and the other still says c1. If the
    // pattern were missing, replace would throw out_of_range and the test would fail instead of
    // passing for nothing.
    tampered.replace(tampered.find(R"("asmCore":"c1")"), 14, R"("asmCore":"c9")");
    EXPECT_THROW(ParseStatement(tampered), StatementFormatError) << tampered;
}

// Each request a device would trip over is refused before anything is signed, saying why.
TEST(SignedReleaseWriter, RefusesCountersAndExpiriesThatWouldLockDevicesOut) {
    testing_support::TemporaryFolder folder;
    const fs::path keyFile = folder.Path() / "release.key";
    GenerateKeyFile(keyFile);
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    using Change = std::function<void(pack::SigningRequest&)>;
    // Each case is a name, a change to a request that is otherwise good (counter 42, floor 40, 24
    // hours), and a part of the refusal's message. A null message means that the request must be
    // signed.
    const std::tuple<const char*, Change, const char*> cases[] = {
        {"previous counter, next one", [](auto& s) { s.PreviousCounter = 41; }, nullptr},
        {"a jump of 1000",
         [](auto& s) {
             // From 5 to 1005 is a step of exactly 1000, the largest that passes without
             // ForceCounter; the case with 1006 is one more and is refused.
             s.PreviousCounter = 5;
             s.Counter = 1005;
             s.FallbackFloor = 0;
         },
         nullptr},
        {"the same counter", [](auto& s) { s.PreviousCounter = 42; }, "the counter 42 is not above 42"},
        {"a lower counter", [](auto& s) { s.PreviousCounter = 50; }, "give --counter 51"},
        {"a jump of 1001",
         [](auto& s) {
             s.PreviousCounter = 5;
             s.Counter = 1006;
             s.FallbackFloor = 0;
         },
         "the counter 1006 jumps 1001 over 5"},
        {"a forced jump",
         [](auto& s) {
             s.PreviousCounter = 5;
             s.Counter = 100000;
             s.ForceCounter = true;
         },
         nullptr},
        {"a counter beyond 2^53-1", [](auto& s) { s.Counter = MaxCounter + 1; }, "is above 9007199254740991"},
        {"a floor above the counter", [](auto& s) { s.FallbackFloor = 43; },
         "the fallback floor 43 is above"},
        {"366 days", [](auto& s) { s.ValidFor = std::chrono::days(366); }, nullptr},
        {"367 days", [](auto& s) { s.ValidFor = std::chrono::days(367); }, "--expires is 367 days ahead"},
        {"100000 days, asked for",
         [](auto& s) {
             // About 273 years, far over the limit of 366 days, so it passes only because
             // LongExpiry is set.
             s.ValidFor = std::chrono::days(100000);
             s.LongExpiry = true;
         },
         nullptr},
        {"past 9999-12-31",
         [](auto& s) {
             // About 8200 years, which ends after the year 9999. LongExpiry lifts the limit of 366
             // days but not this one, because the date format has four digits for the year.
             s.ValidFor = std::chrono::days(3000000);
             s.LongExpiry = true;
         },
         "--expires reaches past 9999-12-31T23:59:59Z"},
        {"a channel of no build type", [](auto& s) { s.Channel.BuildType = "256"; }, "build type is neither"},
    };
    for (const auto& [name, change, refusal] : cases) {
        // A new request for each case, so that one case's change does not reach the next.
        auto signing = SignedRelease(folder.Path(), keyFile, 42).Signing;
        change(signing);
        if (!refusal) {
            const auto answer = pack::SignAnswer({{"asmCore", "c"}}, signing, now);
            const auto statement = ParseStatement(answer.at(StatementMember).get<std::string>());
            EXPECT_EQ(statement.Expires, now + signing.ValidFor) << name;
            continue;
        }
        // EXPECT_THROW would show only the type. The message is checked too, so that a request
        // refused for some other reason does not count as a pass.
        try {
            pack::SignAnswer({{"asmCore", "c"}}, signing, now);
            ADD_FAILURE() << name << " was signed";
        } catch (const pack::SigningRefused& refused) {
            EXPECT_THAT(refused.what(), testing::HasSubstr(refusal)) << name;
        }
    }
}

TEST(SignedReleaseWriter, ACounterNotAboveTheFoldersIsRefusedAndNothingIsWritten) {
    testing_support::TemporaryFolder folder;
    const fs::path keyFile = folder.Path() / "release.key";
    GenerateKeyFile(keyFile);
    const fs::path release = folder.Path() / "release";
    // The request names no previous counter. The refusals below therefore depend on WriteRelease
    // finding 42 in the version.json that this call leaves in the folder.
    pack::WriteRelease(SignedRelease(release, keyFile, 42));
    const std::string answer = ReadText(release / "version.json");

    EXPECT_THROW(pack::WriteRelease(SignedRelease(release, keyFile, 42)), pack::SigningRefused);
    // 1043 is 1001 above 42, one more than the largest step allowed.
    EXPECT_THROW(pack::WriteRelease(SignedRelease(release, keyFile, 1043)), pack::SigningRefused);
    EXPECT_EQ(ReadText(release / "version.json"), answer);
    // The next counter still passes, so the refused attempts did not use up a number or spoil the
    // folder.
    pack::WriteRelease(SignedRelease(release, keyFile, 43));
    EXPECT_EQ(
        ParseStatement(
            nlohmann::json::parse(ReadText(release / "version.json")).at(StatementMember).get<std::string>())
            .Counter,
        43u);
}

TEST(StatementReader, EveryDateUpToTheLastOneReadsAndComparesInOrder) {
    // The dates in 2262 lie on both sides of the point where a signed 64-bit count of nanoseconds
    // since 1970 overflows. A parser that went through such a count would wrap, and the order
    // check below would fail.
    const char* dates[] = {"1970-01-01T00:00:00Z", "2262-04-11T23:47:17Z", "2262-04-12T00:00:00Z",
                           "2300-01-01T00:00:00Z", "9999-12-31T23:59:59Z"};
    for (std::size_t i = 0; i < std::size(dates); ++i) {
        EXPECT_EQ(UtcTimeText(ParseUtcTime(dates[i])), dates[i]);
        if (i > 0) {
            EXPECT_LT(ParseUtcTime(dates[i - 1]), ParseUtcTime(dates[i])) << dates[i];
        }
    }
    // A negative year, a year of five digits, a day that February lacks, hour 24, a space for the
    // T, and a space for a digit. Lenient parsers accept several of these.
    for (const char* text : {"-001-01-01T00:00:00Z", "10000-01-01T00:00:00Z", "2026-02-30T00:00:00Z",
                             "2026-01-01T24:00:00Z", "2026-01-01 00:00:00Z", "2026-01-01T00:00:0 Z"})
        EXPECT_THROW(ParseUtcTime(text), StatementFormatError) << text;
}

TEST(AppVersions, CompareByNumberedPartsAndRangesIncludeTheirBounds) {
    // Parts compare as numbers: 9 is below 10, although as text "1.9" sorts after "1.10".
    EXPECT_LT(CompareAppVersions("1.9", "1.10"), 0);
    // A missing part counts as zero, which is also why 1.4 lies inside the range from 1.4.0 below.
    EXPECT_EQ(CompareAppVersions("1.4", "1.4.0"), 0);
    EXPECT_GT(CompareAppVersions("2.0.0", "1.99.99"), 0);
    EXPECT_LT(CompareAppVersions("1.4.0-beta", "1.4.1"), 0);
    const AppVersionRange range = ParseAppVersionRange("1.4.0..1.9.99");
    for (const char* inside : {"1.4.0", "1.4", "1.5.3", "1.9.99"})
        EXPECT_TRUE(range.Contains(inside)) << inside;
    for (const char* outside : {"1.3.9", "1.10.0", "2.0"}) EXPECT_FALSE(range.Contains(outside)) << outside;
    // An empty side of the two dots leaves that end of the range open.
    EXPECT_TRUE(ParseAppVersionRange("..").Contains("0.0.1"));
    EXPECT_TRUE(ParseAppVersionRange("1.4..").Contains("99"));
    // No dots at all, bounds in the wrong order, a space, and three dots, which leave a lone dot
    // before the 2.
    for (const char* text : {"1.4.0", "2.0..1.0", "1.4 ..2", "...2"})
        EXPECT_THROW(ParseAppVersionRange(text), std::invalid_argument) << text;
}

TEST(SignedReleaseWriter, DurationsAreAWholeNumberAndAUnit) {
    const std::pair<const char*, std::int64_t> valid[] = {
        {"90s", 90}, {"45m", 2700}, {"12h", 43200}, {"30d", 2592000}};
    // 18446744073709551615 still fits an unsigned 64-bit integer, and 9007199254740992 is just one
    // above MaxCounter, so the range is checked apart from whether the digits parse.
    for (const char* text : {"-1", "1.5", "18446744073709551615", "9007199254740992", "1e3", "", " 1"})
        EXPECT_THROW(pack::ParseCounter(text), std::invalid_argument) << text;
    EXPECT_EQ(pack::ParseCounter("9007199254740991"), MaxCounter);
    for (const auto& [text, seconds] : valid) EXPECT_EQ(pack::ParseDuration(text).count(), seconds) << text;
    // Zero and a missing unit are refused like malformed text. The last one would be
    // 863,999,999,913,600 seconds, which fits 64 bits, so it is refused for its size and not for
    // overflow.
    for (const char* text : {"", "d", "0d", "-1d", "1.5h", "12", "12w", "1h30m", "9999999999d"})
        EXPECT_THROW(pack::ParseDuration(text), std::invalid_argument) << text;
}

}  // namespace
