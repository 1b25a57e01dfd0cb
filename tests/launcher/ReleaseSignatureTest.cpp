// Signed releases on a device launch against the dev server: every way an answer's release can be
// untrustworthy is refused before any package request, with one error line that is reported and
// a failed version attempt on the ladder; a valid statement under either pinned key launches and
// raises the device's counter; with no key pinned, an unsigned answer launches as always.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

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

constexpr std::uint64_t DeviceCounter = 5;

// Three signing keys made once: two the app pins, one it does not.
struct Keys {
    TemporaryFolder Folder;
    fs::path First = Folder.Path() / "first.key";
    fs::path Second = Folder.Path() / "second.key";
    fs::path Unpinned = Folder.Path() / "unpinned.key";
    game::packages::PublicKey FirstPublic = game::packages::GenerateKeyFile(First);
    game::packages::PublicKey SecondPublic = game::packages::GenerateKeyFile(Second);
    game::packages::PublicKey UnpinnedPublic = game::packages::GenerateKeyFile(Unpinned);
};
const Keys& TestKeys() {
    static const Keys keys;
    return keys;
}

// What the producer signs and what the version service then answers; a case changes any of it.
struct SignedAnswer {
    ReleaseStatement Statement;
    fs::path Key;
    std::optional<std::string> SignedText;  // bytes signed instead of the statement's text
    std::function<void(nlohmann::json& answer)> AfterSigning = [](nlohmann::json&) {};
    bool Pinned = true;  // the app's settings pin the first and second keys
};

nlohmann::json Sign(const SignedAnswer& signing, nlohmann::json answer) {
    if (!signing.Key.empty()) {
        const std::string text =
            signing.SignedText.value_or(game::packages::StatementText(signing.Statement));
        const auto signature = game::packages::SignWithKeyFile(
            signing.Key, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        answer[game::packages::StatementMember] = text;
        answer[game::packages::SignatureMember] = game::packages::EncodeBase64(signature);
    }
    signing.AfterSigning(answer);
    return answer;
}

// The example release's statement, signed by the first key, valid for an hour, counter 7.
SignedAnswer ValidSigning() {
    const auto answer = AnswerFor(ExamplePackage("Game.Core"), ExamplePackage("Game.Main"));
    SignedAnswer signing;
    auto& statement = signing.Statement;
    statement.App = platform::engine::AppInfo{}.Identifier;
    statement.Platform = "android";
    statement.AsmCore = answer["asmCore"];
    statement.AsmMain = answer["asmMain"];
    statement.AsmMetas = answer["asmMetas"];
    statement.ServerVersion = answer["serverVersion"];
    statement.Counter = 7;
    statement.Expires =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) + std::chrono::hours(1);
    statement.KeyId = game::packages::KeyId(TestKeys().FirstPublic);
    signing.Key = TestKeys().First;
    return signing;
}

struct AttackCase {
    const char* Name;
    std::function<void(SignedAnswer&)> Change;
    const char* Refusal;  // the reason the error line gives; null: the launch goes on
};

void PrintTo(const AttackCase& attack, std::ostream* out) { *out << attack.Name; }

void Resign(SignedAnswer& s, const fs::path& key, const game::packages::PublicKey& publicKey) {
    s.Key = key;
    s.Statement.KeyId = game::packages::KeyId(publicKey);
}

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
         s.Pinned = false;
         s.Key.clear();
     },
     nullptr},
    {"ChangedDigest",
     [](SignedAnswer& s) {
         s.AfterSigning = [](nlohmann::json& a) { a["asmMain"] = "0123456789abcdef0123456789abcdef"; };
     },
     "the release statement names asmMain"},
    {"ChangedVersion",
     [](SignedAnswer& s) { s.AfterSigning = [](nlohmann::json& a) { a["serverVersion"] = "9.9"; }; },
     "the release statement names serverVersion"},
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
         s.Statement.AsmCore = "11111111111111111111111111111111";
         s.Statement.AsmMain = "22222222222222222222222222222222";
     },
     "the release statement names asmCore"},
    {"UnpinnedKey", [](SignedAnswer& s) { Resign(s, TestKeys().Unpinned, TestKeys().UnpinnedPublic); },
     "the release statement is not signed by a pinned key"},
    {"KeyIdOfTheOtherPinnedKey",
     [](SignedAnswer& s) { s.Statement.KeyId = game::packages::KeyId(TestKeys().SecondPublic); },
     "the release statement names key "},
    {"StatementChangedAfterSigning",
     [](SignedAnswer& s) {
         s.AfterSigning = [](nlohmann::json& a) {
             std::string text = a[game::packages::StatementMember];
             text.replace(text.find("\"counter\":7"), 11, "\"counter\":8");
             a[game::packages::StatementMember] = text;
         };
     },
     "the release signature does not verify under key"},
    {"MalformedStatement", [](SignedAnswer& s) { s.SignedText = R"({"app":"com.example.game","counter":)"; },
     "the release statement is malformed: the statement is not a JSON object"},
    {"StatementWithoutExpiry",
     [](SignedAnswer& s) {
         s.SignedText = R"({"app":"a","platform":"android","asmCore":"c","asmMain":"m",)"
                        R"("asmMetas":"t","serverVersion":"v","counter":7,"keyId":"k"})";
     },
     "the release statement is malformed: the statement has no 'expires'"},
    {"MalformedSignature",
     [](SignedAnswer& s) {
         s.AfterSigning = [](nlohmann::json& a) { a[game::packages::SignatureMember] = "not base64!"; };
     },
     "the release signature is not base64 text"},
    {"TruncatedSignature",
     [](SignedAnswer& s) {
         s.AfterSigning = [](nlohmann::json& a) {
             auto bytes = game::packages::DecodeBase64(a[game::packages::SignatureMember].get<std::string>());
             bytes.resize(48);
             a[game::packages::SignatureMember] = game::packages::EncodeBase64(bytes);
         };
     },
     "the release signature is 48 bytes long, not 64"},
    {"NoStatement", [](SignedAnswer& s) { s.Key.clear(); }, "the answer carries no signed release statement"},
};

std::string Transcript(LaunchWorld& world) {
    std::string text;
    for (const auto& line : world.Lines()) text += line + "\n";
    return text;
}

class SignedRelease : public testing::TestWithParam<AttackCase> {
protected:
    LaunchWorldOptions Options(const SignedAnswer& signing) {
        auto options = DeviceOptions();
        options.PrepareRelease = [signing](const fs::path& release) {
            PublishExampleRelease(release);
            const auto answer = AnswerFor(ExamplePackage("Game.Core"), ExamplePackage("Game.Main"));
            std::ofstream(release / "version.json") << Sign(signing, answer).dump();
        };
        options.PrepareResources = [pinned = signing.Pinned](const fs::path& resources) {
            if (!pinned) return;
            auto settings = nlohmann::json::parse(std::ifstream(resources / "settings.json"));
            settings["releaseSigning"] = {{"publicKeys",
                                           {game::packages::PublicKeyText(TestKeys().FirstPublic),
                                            game::packages::PublicKeyText(TestKeys().SecondPublic)}}};
            std::ofstream(resources / "settings.json") << settings.dump();
        };
        options.Sandbox = _device.Path();
        std::ofstream(_device.Path() / "preferences.json")
            << nlohmann::json{{"ReleaseCounter", std::to_string(DeviceCounter)}}.dump();
        return options;
    }

    std::string StoredCounter() const {
        return nlohmann::json::parse(std::ifstream(_device.Path() / "preferences.json"))
            .value("ReleaseCounter", "");
    }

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
        const auto expected = signing.Key.empty() ? DeviceCounter : signing.Statement.Counter;
        EXPECT_EQ(StoredCounter(), std::to_string(expected)) << "the counter once the entry was reached";
        return;
    }
    auto& engine = world.Engine();
    ASSERT_TRUE(engine.RunUntil([&] { return !world.Lines(LogLevel::Error).empty(); }, 2000))
        << Transcript(world);
    const auto errors = world.Lines(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr(std::string("[getVersion] release refused: ") + attack.Refusal));
    // The refusal is a failed attempt: after the ladder's wait the version service is asked again.
    ASSERT_TRUE(engine.RunUntil([&] { return world.VersionRequestCount() >= 2; }, 2000));
    EXPECT_EQ(world.Server().RequestCount("/assemblies/"), 0u) << "a package was requested";
    EXPECT_EQ(game::launcher::GameLauncher::Outcome(), BootOutcome::Running);
    ASSERT_TRUE(engine.RunUntil([&] { return !world.ReportMessages().empty(); }, 2000));
    EXPECT_EQ(world.ReportMessages()[0], errors[0]);
    EXPECT_EQ(StoredCounter(), std::to_string(DeviceCounter));
}

// An accepted release whose Game.Main is not on the content server never reaches the entry: the
// device keeps its counter, so it can still go back to the release it last started.
TEST_F(SignedRelease, TheCounterIsRaisedOnlyOnceTheLaunchReachesTheEntry) {
    SignedAnswer signing = ValidSigning();
    signing.Statement.AsmMain = "0123456789abcdef0123456789abcdef";
    signing.AfterSigning = [](nlohmann::json& a) { a["asmMain"] = "0123456789abcdef0123456789abcdef"; };
    LaunchWorld world(Options(signing));
    world.AddLauncher();

    ASSERT_TRUE(world.Engine().RunUntil(
        [&] { return !Containing(world.Lines(LogLevel::Warning), "[GetDataAsync]").empty(); }, 2000))
        << Transcript(world);
    EXPECT_FALSE(Containing(world.Lines(), "[getVersion] release verified: counter 7").empty())
        << Transcript(world);
    EXPECT_EQ(StoredCounter(), std::to_string(DeviceCounter));
}

// A misconfigured setting keeps the launch's host from being made, with a message naming it: it
// never turns a check off, and never waits for the version answer to show.
TEST(ReleaseSafetySettings, AMalformedValueKeepsTheHostFromBeingMade) {
    const std::string pinned = game::packages::PublicKeyText(TestKeys().FirstPublic);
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
        options.PrepareResources = [section, value](const fs::path& resources) {
            auto settings = nlohmann::json::parse(std::ifstream(resources / "settings.json"));
            settings[section] = value;
            std::ofstream(resources / "settings.json") << settings.dump();
        };
        try {
            LaunchWorld world(options);
            ADD_FAILURE() << "the host was made with " << section << " " << value.dump();
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), testing::StartsWith(std::string("setting '") + section)) << value.dump();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Attacks, SignedRelease, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<AttackCase>& info) { return info.param.Name; });

}  // namespace
