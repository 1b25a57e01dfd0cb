// Signed releases on a device launch against the dev server: every way an answer's release can be
// untrustworthy is refused before any package request, with one error line that is reported and
// a failed version attempt on the ladder; a valid statement under either pinned key launches and
// raises the device's counter; with no key pinned, an unsigned answer launches as always.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "launcher/PlatformSettings.h"
#include "packages/ReleaseKeys.h"
#include "packages/ReleaseStatement.h"
#include "tests/launcher/CodePackages.h"

namespace {

using game::launcher::BootOutcome;
using game::packages::ReleaseStatement;
using platform::engine::LogLevel;
using testing::HasSubstr;
using namespace testing_support;
namespace fs = std::filesystem;

// The highest counter the device has accepted before each launch. The cases are built around it:
// the valid statement carries 7, an equal 5 still launches, and 4 is refused.
constexpr std::uint64_t DeviceCounter = 5;

// Three signing keys made once: two the app pins, one it does not.
struct Keys {
    // Members are initialised in the order they are declared: the folder first, then the paths in
    // it, then the key pairs. GenerateKeyFile writes the file and returns the public half, so
    // moving the folder further down would break the lines that use it.
    TemporaryFolder Folder;
    fs::path First = Folder.Path() / "first.key";
    fs::path Second = Folder.Path() / "second.key";
    fs::path Unpinned = Folder.Path() / "unpinned.key";
    game::packages::PublicKey FirstPublic = game::packages::GenerateKeyFile(First);
    game::packages::PublicKey SecondPublic = game::packages::GenerateKeyFile(Second);
    game::packages::PublicKey UnpinnedPublic = game::packages::GenerateKeyFile(Unpinned);
};
// Built on first use and kept until the process ends, so all tests share the same keys and the key
// files are there whenever one of them signs.
const Keys& TestKeys() {
    static const Keys keys;
    return keys;
}

// What the producer signs and what the version service then answers; a case changes any of it.
struct SignedAnswer {
    // The statement as the producer means it. Its Answer is the signed copy of the version answer;
    // the answer that is served is built separately, so a case can make the two differ.
    ReleaseStatement Statement;
    // The key file to sign with; an empty path leaves the answer without statement and signature.
    fs::path Key;
    std::optional<std::string> SignedText;  // bytes signed instead of the statement's text
    // Runs on the finished answer, so its changes are not covered by the signature. The default
    // does nothing, which lets Sign call it without a check.
    std::function<void(nlohmann::json& answer)> AfterSigning = [](nlohmann::json&) {};
    bool Pinned = true;  // the app's settings pin the first and second keys
};

// Takes the answer by value and returns the copy with the statement and signature members added.
// Both come from the same `text`, so the bytes that are signed are the bytes that are served.
nlohmann::json Sign(const SignedAnswer& signing, nlohmann::json answer) {
    if (!signing.Key.empty()) {
        const std::string text =
            signing.SignedText.value_or(game::packages::StatementText(signing.Statement));
        const auto signature = game::packages::SignWithKeyFile(
            signing.Key, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        answer[game::packages::StatementMember] = text;
        answer[game::packages::SignatureMember] = game::packages::EncodeBase64(signature);
    }
    // Stands outside the condition, so an unsigned answer can be changed as well.
    signing.AfterSigning(answer);
    return answer;
}

// The example release's statement over its whole answer, for every build type, isPre 0 and every
// app version, signed by the first key, valid for an hour, counter 7.
SignedAnswer ValidSigning() {
    const auto answer = AnswerFor(ExamplePackage("Game.Core"), ExamplePackage("Game.Main"));
    SignedAnswer signing;
    auto& statement = signing.Statement;
    // The identifier of a default AppInfo, which the statement has to match to be accepted; the
    // AnotherAppsStatement case replaces it.
    statement.App = platform::engine::AppInfo{}.Identifier;
    statement.Platform = "android";
    statement.Answer = answer.dump();
    statement.Counter = 7;
    // Floored to whole seconds before the hour is added, so the expiry carries no fraction of a
    // second.
    statement.Expires =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) + std::chrono::hours(1);
    // The key's id and the key file have to belong together: the id says which pinned key the
    // signature is checked with.
    statement.KeyId = game::packages::KeyId(TestKeys().FirstPublic);
    signing.Key = TestKeys().First;
    return signing;
}

// One change to the valid signing and the result expected from it. Change is applied before the
// world is made, so it can reach the statement, the key, the signed text, the served answer and
// the pinning.
struct AttackCase {
    const char* Name;
    std::function<void(SignedAnswer&)> Change;
    const char* Refusal;  // the reason the error line gives; null: the launch goes on
};

void PrintTo(const AttackCase& attack, std::ostream* out) { *out << attack.Name; }

// The valid statement's text with `edit` applied to its JSON, signed as it comes out.
void SignEdited(SignedAnswer& s, const std::function<void(nlohmann::ordered_json&)>& edit) {
    // An ordered_json keeps the members in the order they were written, where the plain type would
    // sort them, so the edit is the only difference from the valid text.
    auto json = nlohmann::ordered_json::parse(game::packages::StatementText(s.Statement));
    edit(json);
    // Signed after the edit, so the signature is good and the refusal has to come from reading the
    // statement. CounterBeyondExactJsonNumbers, for one, writes 2 to the power of 53, or
    // 9007199254740992, one more than the largest counter allowed.
    s.SignedText = json.dump();
}

// The valid statement's text with `text` inserted right after its opening brace.
void SignWithLeading(SignedAnswer& s, const std::string& text) {
    // Works on the text because a JSON object in memory cannot hold a name twice. substr(1) drops
    // the statement's own brace, so `text` has to end with a comma: "counter":99, is then followed
    // by the real members, counter among them.
    s.SignedText = "{" + text + game::packages::StatementText(s.Statement).substr(1);
}

void SetInAnswer(SignedAnswer& s, const char* member, const nlohmann::json& value) {
    // Changes only the signed copy. The served answer still comes from the example release, so a
    // test that wants the two to agree has to make the same change in AfterSigning.
    auto answer = nlohmann::json::parse(s.Statement.Answer);
    answer[member] = value;
    s.Statement.Answer = answer.dump();
}

// Changes the key and the id together, which makes a statement that is consistent under another
// key. Changing the id alone is the KeyIdOfTheOtherPinnedKey case.
void Resign(SignedAnswer& s, const fs::path& key, const game::packages::PublicKey& publicKey) {
    s.Key = key;
    s.Statement.KeyId = game::packages::KeyId(publicKey);
}

// Rows with a null refusal launch, the others name the refusal. The expiry starts an hour ahead:
// taking off an hour and 60 seconds leaves it 60 seconds past, which the clock skew still covers,
// while taking off two hours leaves it an hour past and is refused.
const AttackCase Cases[] = {
    {"ValidUnderTheFirstKey", [](SignedAnswer&) {}, nullptr},
    {"RotationToTheSecondKey", [](SignedAnswer& s) { Resign(s, TestKeys().Second, TestKeys().SecondPublic); },
     nullptr},
    {"CounterEqualToTheDevicesHighest", [](SignedAnswer& s) { s.Statement.Counter = DeviceCounter; },
     nullptr},
    {"ExpiredButWithinTheClockSkew",
     [](SignedAnswer& s) { s.Statement.Expires -= std::chrono::hours(1) + std::chrono::seconds(60); },
     nullptr},
    {"UnsignedDefaultWithoutPinnedKeys",
     [](SignedAnswer& s) {
         // Both settings matter: without a key the answer is unsigned, and without pins that is
         // accepted. The NoStatement case clears the key but keeps the pins and is refused.
         s.Pinned = false;
         s.Key.clear();
     },
     nullptr},
    {"FarestExpiry",
     [](SignedAnswer& s) { s.Statement.Expires = game::packages::ParseUtcTime("9999-12-31T23:59:59Z"); },
     nullptr},
    {"MembersOnlyTheStatementCarries",
     [](SignedAnswer& s) {
         // Members missing from the served answer are no reason to refuse, since the signed copy
         // has them. A member that differs, or that the statement lacks, is one.
         s.AfterSigning = [](nlohmann::json& a) {
             a.erase("url");
             a.erase("asmMetas");
         };
     },
     nullptr},
    {"ChangedDigest",
     [](SignedAnswer& s) {
         // Only the served digest changes, and it looks like a proper digest, so nothing but the
         // comparison with the signed answer can catch it.
         s.AfterSigning = [](nlohmann::json& a) { a["asmMain"] = "0123456789abcdef0123456789abcdef"; };
     },
     "the answer's 'asmMain' is not the one the release statement signs"},
    {"ChangedVersion",
     [](SignedAnswer& s) { s.AfterSigning = [](nlohmann::json& a) { a["serverVersion"] = "9.9"; }; },
     "the answer's 'serverVersion' is not the one the release statement signs"},
    {"ChangedServerAddress",
     [](SignedAnswer& s) {
         s.AfterSigning = [](nlohmann::json& a) { a["url"] = "https://attacker.example"; };
     },
     "the answer's 'url' is not the one the release statement signs"},
    {"ChangedAuditing",
     [](SignedAnswer& s) { s.AfterSigning = [](nlohmann::json& a) { a["isAuditing"] = 1; }; },
     "the answer's 'isAuditing' is not the one the release statement signs"},
    {"MemberTheStatementDoesNotCarry",
     [](SignedAnswer& s) { s.AfterSigning = [](nlohmann::json& a) {
                               // The reverse of a missing member: the served answer says more than
                               // was signed, and the extra member is refused by name.
                               a["rollout"] = {{"percent", 100}};
                           }; },
     "the answer's 'rollout' is not in the signed release statement"},
    {"TestersChannel", [](SignedAnswer& s) { s.Statement.Channel.IsPre = "1"; },
     "the release statement is for every build type, isPre 1, this device asks for build type "},
    {"AnotherBuildType", [](SignedAnswer& s) { s.Statement.Channel.BuildType = "201"; },
     "the release statement is for build type 201, isPre 0, this device asks for build type "},
    {"AnotherAppVersion",
     [](SignedAnswer& s) {
         // A range that begins at 99.0 leaves out the version of the app under test.
         s.Statement.AppVersions = {"99.0", ""};
     },
     "the release statement serves app versions 99.0.., this app is "},
    {"CounterBeyondExactJsonNumbers",
     [](SignedAnswer& s) { SignEdited(s, [](auto& j) { j["counter"] = std::uint64_t{1} << 53; }); },
     "the release statement is malformed: the statement's 'counter' is not a whole number from 0 to "
     "9007199254740991"},
    {"NegativeCounter", [](SignedAnswer& s) { SignEdited(s, [](auto& j) { j["counter"] = -1; }); },
     "the release statement is malformed: the statement's 'counter' is not a whole number"},
    {"FractionalFallbackFloor",
     [](SignedAnswer& s) { SignEdited(s, [](auto& j) { j["fallbackFloor"] = 1.5; }); },
     "the release statement is malformed: the statement's 'fallbackFloor' is not a whole number"},
    {"MemberTwice", [](SignedAnswer& s) { SignWithLeading(s, R"("counter":99,)"); },
     "the release statement is malformed: the statement names 'counter' more than once"},
    {"MemberTwiceOnceEscaped", [](SignedAnswer& s) { SignWithLeading(s, R"("counter":99,)"); },
     "the release statement is malformed: the statement names 'counter' more than once"},
    {"AnswerMemberTwice",
     [](SignedAnswer& s) {
         std::string text = game::packages::StatementText(s.Statement);
         // The searched text "answer":{ is 10 characters long, so the insertion lands just behind
         // the brace of the inner object. The case shows that repeated names are found inside the
         // answer too, not only at the top level.
         text.insert(text.find("\"answer\":{") + 10, R"("url":"https://attacker.example",)");
         s.SignedText = text;
     },
     "the release statement is malformed: the statement names 'url' more than once"},
    {"TrailingNul",
     [](SignedAnswer& s) {
         // Built with a count because appending the literal "\0" would add nothing: as a C string
         // it ends before its first character.
         s.SignedText = game::packages::StatementText(s.Statement) + std::string(1, '\0');
     },
     "the release statement is malformed: the statement holds a NUL byte"},
    {"TrailingText", [](SignedAnswer& s) { s.SignedText = game::packages::StatementText(s.Statement) + " "; },
     "the release statement is malformed: the statement is not one JSON object and nothing else"},
    {"OlderCounter", [](SignedAnswer& s) { s.Statement.Counter = DeviceCounter - 1; },
     "the release counter 4 is below 5, the highest this device accepted"},
    {"Expired", [](SignedAnswer& s) { s.Statement.Expires -= std::chrono::hours(2); },
     "the release statement expired at "},
    {"AnotherAppsStatement", [](SignedAnswer& s) { s.Statement.App = "com.example.other"; },
     "the release statement names the app \"com.example.other\""},
    {"AnotherPlatformsStatement", [](SignedAnswer& s) { s.Statement.Platform = "ios"; },
     "the release statement names the platform \"ios\""},
    {"AnotherReleasesStatement",
     [](SignedAnswer& s) {
         // A well-signed statement for other packages, served with the example's answer. Both
         // digests differ, and the error names asmCore.
         SetInAnswer(s, "asmCore", "11111111111111111111111111111111");
         SetInAnswer(s, "asmMain", "22222222222222222222222222222222");
     },
     "the answer's 'asmCore' is not the one the release statement signs"},
    {"UnpinnedKey", [](SignedAnswer& s) { Resign(s, TestKeys().Unpinned, TestKeys().UnpinnedPublic); },
     "the release statement is not signed by a pinned key"},
    {"KeyIdOfTheOtherPinnedKey",
     [](SignedAnswer& s) { s.Statement.KeyId = game::packages::KeyId(TestKeys().SecondPublic); },
     "the release statement names key "},
    {"StatementChangedAfterSigning",
     [](SignedAnswer& s) {
         s.AfterSigning = [](nlohmann::json& a) {
             std::string text = a[game::packages::StatementMember];
             // The replaced text "counter":7 is 11 characters long and the new one is as long, so
             // a single digit differs from what was signed. It relies on the counter 7 from
             // ValidSigning.
             text.replace(text.find("\"counter\":7"), 11, "\"counter\":8");
             a[game::packages::StatementMember] = text;
         };
     },
     "the release signature does not verify under key"},
    {"MalformedStatement", [](SignedAnswer& s) { s.SignedText = R"({"app":"com.example.game","counter":})"; },
     "the release statement is malformed: the statement is not a JSON object"},
    {"StatementWithoutExpiry", [](SignedAnswer& s) { SignEdited(s, [](auto& j) { j.erase("expires"); }); },
     "the release statement is malformed: the statement has no 'expires'"},
    {"StatementWithoutChannel", [](SignedAnswer& s) { SignEdited(s, [](auto& j) { j.erase("channel"); }); },
     "the release statement is malformed: the statement has no 'channel'"},
    {"MalformedSignature",
     [](SignedAnswer& s) {
         // The space and the exclamation mark are not base64 characters, so this stops at decoding
         // and the length check is not reached.
         s.AfterSigning = [](nlohmann::json& a) { a[game::packages::SignatureMember] = "not base64!"; };
     },
     "the release signature is not base64 text"},
    {"TruncatedSignature",
     [](SignedAnswer& s) {
         s.AfterSigning = [](nlohmann::json& a) {
             auto bytes = game::packages::DecodeBase64(a[game::packages::SignatureMember].get<std::string>());
             // 48 bytes encode to 64 base64 characters without padding, so the text is still well
             // formed and the refusal is about the length of the signature.
             bytes.resize(48);
             a[game::packages::SignatureMember] = game::packages::EncodeBase64(bytes);
         };
     },
     "the release signature is 48 bytes long, not 64"},
    {"NoStatement", [](SignedAnswer& s) { s.Key.clear(); }, "the answer carries no signed release statement"},
};

// All log lines of the launch as one text, given to the assertions as their message so that a
// failed wait shows how far the launch got.
std::string Transcript(LaunchWorld& world) {
    std::string text;
    for (const auto& line : world.Lines()) text += line + "\n";
    return text;
}

class SignedRelease : public testing::TestWithParam<AttackCase> {
protected:
    LaunchWorldOptions Options(const SignedAnswer& signing) {
        auto options = DeviceOptions();
        // `signing` is captured by copy because the hook is kept in the returned options and runs
        // after this function has ended. Signing therefore happens when the release is prepared.
        options.PrepareRelease = [signing](const fs::path& release) {
            PublishExampleRelease(release);
            const auto answer = AnswerFor(ExamplePackage("Game.Core"), ExamplePackage("Game.Main"));
            std::ofstream(release / "version.json") << Sign(signing, answer).dump();
        };
        options.PrepareResources = [pinned = signing.Pinned](const fs::path& resources) {
            // Without pins the settings file stays as the resources bring it.
            if (!pinned) return;
            // The reading stream is a temporary that closes at the end of this statement, before
            // the same file is opened for writing below.
            auto settings = nlohmann::json::parse(std::ifstream(resources / "settings.json"));
            settings["releaseSigning"] = {{"publicKeys",
                                           {game::packages::PublicKeyText(TestKeys().FirstPublic),
                                            game::packages::PublicKeyText(TestKeys().SecondPublic)}}};
            std::ofstream(resources / "settings.json") << settings.dump();
        };
        options.Sandbox = _device.Path();
        // The counter is stored as text under the plain name, without a channel, so each launch
        // here starts from the form that earlier launchers left. A test that wants other
        // preferences has to write them after this call.
        std::ofstream(_device.Path() / "preferences.json")
            << nlohmann::json{{"ReleaseCounter", std::to_string(DeviceCounter)}}.dump();
        return options;
    }

    // The channel's counter once one is stored, else the one counter of earlier launchers.
    std::string StoredCounter() const {
        const auto preferences = nlohmann::json::parse(std::ifstream(_device.Path() / "preferences.json"));
        // The prefix includes the dot, so the plain ReleaseCounter entry does not match. The first
        // channel entry found is returned, which suits tests where the device has one channel.
        for (const auto& [key, value] : preferences.items())
            if (key.starts_with("ReleaseCounter.")) return value;
        return preferences.value("ReleaseCounter", "");
    }

    // A member of the fixture, so it outlives the world inside the test body and can still be read
    // after the launch. Each test gets a fixture of its own and so starts with a fresh folder.
    TemporaryFolder _device;
};

TEST_P(SignedRelease, IsRefusedBeforeAnyPackageRequestOrLaunches) {
    const AttackCase& attack = GetParam();
    SignedAnswer signing = ValidSigning();
    attack.Change(signing);
    LaunchWorld world(Options(signing));
    world.AddLauncher();

    if (!attack.Refusal) {
        ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started) << Transcript(world);
        EXPECT_THAT(world.Lines(LogLevel::Error), testing::IsEmpty());
        // An unsigned launch has no counter to store and leaves 5 in place. A signed one stores
        // the statement's: 7 for most cases, 5 for the one that equals the device's.
        const auto expected = signing.Key.empty() ? DeviceCounter : signing.Statement.Counter;
        EXPECT_EQ(StoredCounter(), std::to_string(expected)) << "the counter once the entry was reached";
        return;
    }
    auto& engine = world.Engine();
    ASSERT_TRUE(engine.RunUntil([&] { return !world.Lines(LogLevel::Error).empty(); }, 2000))
        << Transcript(world);
    const auto errors = world.Lines(LogLevel::Error);
    // Checked as soon as the first error appears, so one refused answer gives exactly one error
    // line, not one for each check that would fail.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr(std::string("[getVersion] release refused: ") + attack.Refusal));
    // The refusal is a failed attempt: after the ladder's wait the version service is asked again.
    ASSERT_TRUE(engine.RunUntil([&] { return world.VersionRequestCount() >= 2; }, 2000));
    // Asked after the second version request, so it covers the whole time from the refusal through
    // the wait to the next attempt.
    EXPECT_EQ(world.Server().RequestCount("/assemblies/"), 0u) << "a package was requested";
    // A refusal leaves the boot on the retry ladder instead of ending it.
    EXPECT_EQ(game::launcher::GameLauncher::Outcome(), BootOutcome::Running);
    // The report is waited for on its own, as it need not arrive in the same frame as the log
    // line.
    ASSERT_TRUE(engine.RunUntil([&] { return !world.ReportMessages().empty(); }, 2000));
    EXPECT_EQ(world.ReportMessages()[0], errors[0]);
    // A refused statement must not move the counter, whatever number it carries.
    EXPECT_EQ(StoredCounter(), std::to_string(DeviceCounter));
}

// An accepted release whose Game.Main is not on the content server never reaches the entry: the
// device keeps its counter, so it can still go back to the release it last started.
TEST_F(SignedRelease, TheCounterIsRaisedOnlyOnceTheLaunchReachesTheEntry) {
    SignedAnswer signing = ValidSigning();
    // The made-up digest goes into the signed copy here and into the served answer on the next
    // line. The two agree, so the release is accepted, and the launch fails only when the package
    // is not found.
    SetInAnswer(signing, "asmMain", "0123456789abcdef0123456789abcdef");
    signing.AfterSigning = [](nlohmann::json& a) { a["asmMain"] = "0123456789abcdef0123456789abcdef"; };
    LaunchWorld world(Options(signing));
    world.AddLauncher();

    // A fetch warning means the launch is past the version step, so the counter is looked at after
    // the release was accepted and before the entry could be reached.
    ASSERT_TRUE(world.Engine().RunUntil(
        [&] { return !Containing(world.Lines(LogLevel::Warning), "[GetDataAsync]").empty(); }, 2000))
        << Transcript(world);
    EXPECT_FALSE(Containing(world.Lines(), "[getVersion] release verified: counter 7").empty())
        << Transcript(world);
    EXPECT_EQ(StoredCounter(), std::to_string(DeviceCounter));
}

// Counters are kept per channel: a high counter of another channel holds no one back, and the one
// counter of earlier launchers is taken over by the channel the device asks for, then removed.
TEST_F(SignedRelease, CountersArePerChannelAndTheEarlierSingleCounterIsTakenOver) {
    const SignedAnswer signing = ValidSigning();
    auto options = Options(signing);
    // Written after Options, which puts its own preferences file in the same place. The old
    // counter 6 lets the statement's 7 through; the 900 of the other channel would refuse it if it
    // were applied.
    std::ofstream(_device.Path() / "preferences.json")
        << nlohmann::json{{"ReleaseCounter", "6"}, {"ReleaseCounter.201.1", "900"}}.dump();
    LaunchWorld world(options);
    world.AddLauncher();

    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started) << Transcript(world);
    const auto preferences = nlohmann::json::parse(std::ifstream(_device.Path() / "preferences.json"));
    EXPECT_FALSE(preferences.contains("ReleaseCounter")) << preferences.dump();
    EXPECT_EQ(preferences.value("ReleaseCounter.201.1", ""), "900") << preferences.dump();
    std::size_t channels = 0;
    for (const auto& [key, value] : preferences.items()) {
        // The build type in the key is not spelled out here, so the device's own channel is found
        // by leaving out the one planted above. Its key ends in .0 because the device asks with
        // isPre 0.
        if (!key.starts_with("ReleaseCounter.") || key == "ReleaseCounter.201.1") continue;
        ++channels;
        EXPECT_TRUE(key.ends_with(".0")) << key;
        EXPECT_EQ(value, "7") << key;
    }
    // Exactly one, so that the loop cannot pass without having checked an entry.
    EXPECT_EQ(channels, 1u) << preferences.dump();
}

// What the game is handed comes from the signed answer, also where the served answer leaves a
// member out.
TEST_F(SignedRelease, PlatformSettingsAreTheSignedAnswers) {
    SignedAnswer signing = ValidSigning();
    // These values are set in the signed copy only. Together with the erasing below, the served
    // answer has none of them, so the statement is the one place they can come from.
    SetInAnswer(signing, "url", "https://game.example");
    SetInAnswer(signing, "wss", "wss://game.example/ws");
    SetInAnswer(signing, "resVersion", 42);
    signing.AfterSigning = [](nlohmann::json& a) {
        for (const char* member : {"url", "wss", "resVersion", "serverVersion"}) a.erase(member);
    };
    LaunchWorld world(Options(signing));
    world.AddLauncher();

    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started) << Transcript(world);
    using game::launcher::PlatformSettings;
    EXPECT_EQ(PlatformSettings::Url, "https://game.example");
    EXPECT_EQ(PlatformSettings::Wss, "wss://game.example/ws");
    EXPECT_EQ(PlatformSettings::ResVersion, 42);
    EXPECT_EQ(PlatformSettings::GameVersion,
              nlohmann::json::parse(signing.Statement.Answer)["serverVersion"]);
}

// A misconfigured setting keeps the launch's host from being made, with a message naming it: it
// never turns a check off, and never waits for the version answer to show.
TEST(ReleaseSafetySettings, AMalformedValueKeepsTheHostFromBeingMade) {
    const std::string pinned = game::packages::PublicKeyText(TestKeys().FirstPublic);
    // Each row is a settings section and a value it must refuse: an unknown key type, a key that
    // is too short, three keys, a text or an empty list in place of keys, a negative or unpaired
    // clock skew, and wrong types or numbers for the fallback.
    const std::pair<const char*, nlohmann::json> cases[] = {
        {"releaseSigning", {{"publicKeys", {"rsa:AAAA"}}}},
        {"releaseSigning", {{"publicKeys", {"ed25519:AAAA"}}}},
        {"releaseSigning",
         {{"publicKeys",
           {pinned, game::packages::PublicKeyText(TestKeys().SecondPublic),
            game::packages::PublicKeyText(TestKeys().UnpinnedPublic)}}}},
        {"releaseSigning", {{"publicKeys", "ed25519:AAAA"}}},
        {"releaseSigning", {{"publicKeys", nlohmann::json::array()}}},
        {"releaseSigning", {{"publicKeys", {pinned}}, {"clockSkewSeconds", -1}}},
        {"releaseSigning", {{"clockSkewSeconds", 300}}},
        {"releaseSigning", "on"},
        {"lastGoodFallback", {{"enabled", "yes"}}},
        {"lastGoodFallback", {{"enabled", true}, {"failuresToMarkBad", 0}}},
        {"lastGoodFallback", {{"enabled", true}, {"startedAfterFrames", -5}}},
        {"lastGoodFallback", true},
    };
    for (const auto& [section, value] : cases) {
        auto options = DeviceOptions();
        // The hook keeps its own copies of the name and value. It replaces the whole section, so
        // nothing from the example's settings can complete a faulty one.
        options.PrepareResources = [section, value](const fs::path& resources) {
            auto settings = nlohmann::json::parse(std::ifstream(resources / "settings.json"));
            settings[section] = value;
            std::ofstream(resources / "settings.json") << settings.dump();
        };
        try {
            // Making the world is the whole step under test: no launcher is added and no frame
            // runs, so the exception has to come from reading the settings.
            LaunchWorld world(options);
            // Reached only if nothing was thrown. The failure is not fatal, so the remaining rows
            // are still tried.
            ADD_FAILURE() << "the host was made with " << section << " " << value.dump();
        } catch (const std::runtime_error& e) {
            // The compared text has no closing quote, so a message that names a member inside the
            // section also fits.
            EXPECT_THAT(e.what(), testing::StartsWith(std::string("setting '") + section)) << value.dump();
        }
    }
}

// Takes every row of Cases. The names become parts of the test names, so a new row needs a unique
// one made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Attacks, SignedRelease, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<AttackCase>& info) { return info.param.Name; });

}  // namespace
