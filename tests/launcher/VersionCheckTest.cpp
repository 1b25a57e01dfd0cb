// The version check against the dev server: the request, the published answer, and the retry
// ladder under the server's faults, timed in frame time.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "launcher/PlatformSettings.h"
#include "tests/launcher/LaunchWorld.h"
#include "tools/launcher-devserver/ServerIdentity.h"

namespace {

using game::launcher::BootOutcome;
using game::launcher::GameLauncher;
using platform::engine::LogLevel;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;
using testing_support::DescribePlatformSettings;
using testing_support::LaunchWorld;
using testing_support::LaunchWorldOptions;
using testing_support::UnsetPlatformSettings;
using testing_support::VersionAnswer;
using testing_support::VersionFault;
using tools::devserver::FaultKind;
using tools::devserver::VersionPath;
using namespace std::chrono_literals;

// Each test boots a launcher inside a simulated world with its own dev server and judges the run
// from outside, by log lines, status line, retry panel, request count and the text that describes
// the platform settings. The order matters: faults and client settings go into the options before
// the world is built, answer files and services are set next, and adding the launcher comes last,
// since the first request leaves soon after. From then on nothing moves unless the test runs
// frames. Parameterised suites reuse one body for answers that are published, answers that cannot
// be read and servers that are too slow.
constexpr const char* PublishedDefaults =
    "BuildType=2 GameVersion=2.1.0 ResVersion=12 IsAuditing=false IsPre=0 Manifest=manifest-7 Platform=3 "
    "Url=https://game.test/api Wss=wss://game.test/ws";

// The number counts the failures so far, so the first failure, logged with count 0, is followed by
// the status for 1.
std::string RetryStatus(int count) { return fmt::format("正在重新加载游戏资源版本[{0}]", count); }

// Runs frames until the launch has logged `count` lines of `level`; false when the budget ran out.
bool RunUntilLines(LaunchWorld& world, LogLevel level, std::size_t count, std::uint64_t maxFrames = 2000) {
    // The lines counted are those since the world began, not since the call, so callers in a loop
    // must pass a growing total. If the total is already reached, the condition holds at once.
    return world.Engine().RunUntil([&] { return world.Lines(level).size() >= count; }, maxFrames);
}

// The prefix depends on where the lines come from. Lines() without a level puts the level's word
// in front, as in "info [getVersion] request: ", while Lines(level) leaves it out.
std::size_t CountWithPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(prefix); }));
}

// Every attempt of the version check fails with HTTP 503: four warnings with automatic retries
// one second apart and then the retry panel, seven error lines each reported and each behind the
// panel, and at the twelfth failure the restart, which returns here (no Java bridge), so the
// empty answer ends the boot.
TEST(VersionCheckLadder, TwelveFailuresRunTheWholeLadderThenRestartAndTheEmptyAnswerEndsTheBoot) {
    LaunchWorldOptions options;
    // The count -1 sets no limit, so all twelve requests meet the fault. A positive count runs out
    // instead: with 2, as in the next test, the third request is answered.
    options.Faults = {VersionFault(FaultKind::Status, -1, 503)};
    // This header comes back in the JSON at the end of each error line, which shows that the
    // headers of a failed response are logged too.
    options.ServerHeaders = {{"X-Served-By", "dev 1"}};
    LaunchWorld world(options);
    auto& engine = world.Engine();
    const std::string url = world.Server().BaseUrl() + std::string(VersionPath);
    world.AddLauncher();
    engine.RunFrame();
    ASSERT_EQ(world.Web().RunningCount(), 1u);

    std::string failureText;
    // The count is the number of failures before this one. At count 0 the loop waits for one
    // warning in total, expects the mark [0] and then the status for 1; at count 3 it waits for
    // the fourth warning and leaves before the checks of an automatic retry, as none follows.
    for (int count = 0; count <= 3; ++count) {
        ASSERT_TRUE(RunUntilLines(world, LogLevel::Warning, count + 1)) << "failure " << count + 1;
        // Taken in the frame where the warning appeared, so the difference below covers only the
        // wait between the failure and the next request.
        const auto failedAt = engine.Time();
        const std::string warning = world.Lines(LogLevel::Warning).back();
        const std::string prefix = fmt::format("[getVersion][{0}] Exception: ", count);
        ASSERT_THAT(warning, StartsWith(prefix));
        // The first failure's text is the reference: later warnings must repeat it, and the error
        // lines must carry it as their Message.
        if (count == 0) failureText = warning.substr(prefix.size());
        EXPECT_EQ(warning.substr(prefix.size()), failureText);
        EXPECT_EQ(world.Web().RunningCount(), 0u);
        if (count == 3) break;
        EXPECT_EQ(world.StatusLine(), RetryStatus(count + 1));
        EXPECT_FALSE(world.IsRetryPanelShown());
        ASSERT_TRUE(engine.RunUntil([&] { return world.Web().RunningCount() > 0; }, 200));
        // The comparison is exact, so a retry that starts even one frame early or late fails here.
        EXPECT_EQ(engine.Time() - failedAt, 1000ms) << "the wait after failure " << count + 1;
        EXPECT_EQ(world.StatusLine(), RetryStatus(count + 1));
    }
    EXPECT_THAT(failureText, HasSubstr("503"));
    EXPECT_TRUE(world.Lines(LogLevel::Error).empty()) << "failures up to the count 3 are warnings only";

    // After the fourth failure the panel waits for the player, with no time limit.
    EXPECT_TRUE(world.IsRetryPanelShown());
    EXPECT_EQ(world.StatusLine(), "");
    // Without a press nothing may happen, however many frames pass: the request count stays at the
    // four attempts already made.
    engine.RunFrames(500);
    EXPECT_EQ(world.VersionRequestCount(), 4u);
    EXPECT_EQ(world.Web().RunningCount(), 0u);
    world.PressRetry();
    // The press is acted on in the next frame, which hides the panel, sets the status and starts
    // the request together. The checks need this frame between them and the press.
    engine.RunFrame();
    EXPECT_FALSE(world.IsRetryPanelShown());
    EXPECT_EQ(world.StatusLine(), RetryStatus(4));
    EXPECT_EQ(world.Web().RunningCount(), 1u) << "the fifth attempt starts right after the press";

    // Error lines start at count 4, so their running total is count - 3: count 4 waits for the
    // first and count 10 for the seventh. The press at the end of each round starts the attempt
    // that the next round waits for, and the last press starts the twelfth.
    for (int count = 4; count <= 10; ++count) {
        ASSERT_TRUE(RunUntilLines(world, LogLevel::Error, count - 3)) << "failure " << count + 1;
        const std::string line = world.Lines(LogLevel::Error).back();
        const std::string prefix = fmt::format(
            "[getVersion][{0}][{1}] Result:ProtocolError, Code:503, Message:{2}, "
            "ResponseHeaders:",
            count, url, failureText);
        ASSERT_THAT(line, StartsWith(prefix));
        // The parser rejects text after the value, so the headers must be the last thing on the
        // line.
        const auto headers = nlohmann::json::parse(line.substr(prefix.size()));
        EXPECT_EQ(headers.value("X-Served-By", ""), "dev 1");
        EXPECT_TRUE(world.IsRetryPanelShown());
        EXPECT_EQ(world.StatusLine(), "");
        world.PressRetry();
        engine.RunFrame();
        EXPECT_EQ(world.StatusLine(), RetryStatus(count + 1));
    }

    ASSERT_EQ(world.RunUntilBootEnds(2000), BootOutcome::Failed);
    // Extra frames after the end of the boot, so that a stray further attempt would show in the
    // request count.
    engine.RunFrames(100);
    EXPECT_EQ(world.VersionRequestCount(), 12u);
    EXPECT_EQ(world.Lines(LogLevel::Warning).size(), 4u);
    const auto errors = world.Lines(LogLevel::Error);
    EXPECT_EQ(errors.size(), 7u) << "the twelfth failure is not logged";
    const auto lines = world.Lines();
    // The request is logged once for the whole ladder, not once for each of the twelve attempts.
    // The only response line is that of the empty answer.
    EXPECT_EQ(CountWithPrefix(lines, "info [getVersion] request: "), 1u);
    EXPECT_EQ(CountWithPrefix(lines, "info [getVersion] response: "), 1u);
    // The position is kept because the next checks need neighbours: the failed restart, the empty
    // response and the JSON error must follow each other with no line between. Each iterator is
    // compared with the end before it is read.
    const auto restart = std::find(
        lines.begin(), lines.end(),
        "exception platform::java::JavaBridgeError: no Java bridge: no Java VM runs in this process");
    ASSERT_NE(restart, lines.end()) << "the restart logs why it could not restart";
    ASSERT_NE(restart + 1, lines.end());
    EXPECT_EQ(*(restart + 1), "info [getVersion] response: ") << "the empty answer follows the restart";
    ASSERT_NE(restart + 2, lines.end());
    EXPECT_THAT(*(restart + 2), StartsWith("exception platform::json::JsonError: "));
    // One exception is the failed restart, the other the empty answer that does not parse.
    EXPECT_EQ(world.Lines(LogLevel::Exception).size(), 2u);
    EXPECT_EQ(GameLauncher::Record().FirstCause, world.Lines(LogLevel::Warning).front())
        << "the launch failed for the first failure of the ladder that ran out, not for the empty answer";

    EXPECT_EQ(DescribePlatformSettings(), UnsetPlatformSettings);
    EXPECT_EQ(world.StatusLine(), RetryStatus(11)) << "the screen keeps its last status";
    EXPECT_FALSE(world.IsRetryPanelShown());
    EXPECT_NE(engine.FindObject("Launcher"), nullptr);

    // Reports may still be under way when the boot ends, so frames run until seven have arrived.
    // Both lists are sorted because arrival order need not match log order, and comparing whole
    // lists also catches a duplicate or a missing line.
    ASSERT_TRUE(engine.RunUntil([&] { return world.Server().Reports().size() >= 7; }, 2000));
    auto reported = world.ReportMessages();
    auto logged = errors;
    std::sort(reported.begin(), reported.end());
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(reported, logged) << "each error line is reported once";
}

TEST(VersionCheck, AnAnswerAfterTwoFailedAttemptsIsPublishedAndTheBootGoesOn) {
    LaunchWorldOptions options;
    // The first two requests are broken and the third is answered, which gives the warnings 0 and
    // 1 and three requests in all. Two failures stay below the fourth, where the panel would
    // appear.
    options.Faults = {VersionFault(FaultKind::Reset, 2)};
    LaunchWorld world(options);
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started);
    EXPECT_THAT(world.Lines(LogLevel::Warning), ElementsAre(StartsWith("[getVersion][0] Exception: "),
                                                            StartsWith("[getVersion][1] Exception: ")));
    EXPECT_TRUE(world.Lines(LogLevel::Error).empty());
    EXPECT_TRUE(world.Lines(LogLevel::Exception).empty());
    EXPECT_EQ(world.VersionRequestCount(), 3u);
    EXPECT_EQ(DescribePlatformSettings(), PublishedDefaults);
    EXPECT_EQ(world.StatusLine(), "") << "the status line is cleared once the answer is published";
    EXPECT_TRUE(world.Server().Reports().empty());
}

// An answer that cannot be read into the version record is not retried: the boot ends.
struct UnreadableCase {
    const char* Name;
    // With no faults the server sends Answer as it is. The HTML case keeps a valid Answer, so only
    // the fault can be what makes the boot fail.
    std::vector<tools::devserver::FaultRule> Faults;
    std::string Answer;  // the release's version answer file
};

class UnreadableAnswer : public testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableAnswer, EndsTheBootWithoutARetryAndPublishesNothing) {
    LaunchWorldOptions options;
    options.Faults = GetParam().Faults;
    LaunchWorld world(options);
    // Written after the world exists, because the world supplies the release folder, and before
    // the launcher is added, because the launcher asks for this file's content.
    testing_support::WriteFile(world.Release() / "version.json", GetParam().Answer);
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Failed);
    // Long enough to expose a retry: the ladder test sees the one-second wait pass within 200
    // frames.
    world.Engine().RunFrames(300);

    EXPECT_EQ(world.VersionRequestCount(), 1u);
    EXPECT_TRUE(world.Lines(LogLevel::Warning).empty());
    // The response is logged before it is parsed, so the line is there even though the parse then
    // fails.
    EXPECT_EQ(CountWithPrefix(world.Lines(LogLevel::Info), "[getVersion] response: "), 1u);
    EXPECT_THAT(world.Lines(LogLevel::Exception), ElementsAre(StartsWith("platform::json::JsonError: ")));
    // An answer with a single wrong member must leave all settings unset, not just the one that
    // member feeds.
    EXPECT_EQ(DescribePlatformSettings(), UnsetPlatformSettings);
    EXPECT_EQ(world.StatusLine(), "正在加载游戏资源版本") << "the screen keeps its last status";
    EXPECT_FALSE(world.IsRetryPanelShown());
}

// Replaces the member if the default answer has it and adds it otherwise. The rest stays valid, so
// a failure can be traced to this one member.
std::string AnswerWith(const char* member, nlohmann::json value) {
    auto answer = VersionAnswer();
    answer[member] = std::move(value);
    return answer.dump();
}

// The array case wraps a valid answer, so only the outer type is wrong. The last case sends the
// text "1" where the number 1 would be accepted: numbers in quotes are not converted.
INSTANTIATE_TEST_SUITE_P(Answers, UnreadableAnswer,
                         testing::Values(UnreadableCase{"HtmlPageWithStatus200",
                                                        {VersionFault(FaultKind::Html)},
                                                        VersionAnswer().dump()},
                                         UnreadableCase{"EmptyBody", {}, ""},
                                         UnreadableCase{"JsonArray", {}, "[" + VersionAnswer().dump() + "]"},
                                         UnreadableCase{
                                             "MemberOfAnotherType", {}, AnswerWith("isAuditing", "1")}),
                         [](const auto& info) { return info.param.Name; });

// A failure that is not a web request's (here: the player made no web client) takes the plain
// error line from the count 4 on.
TEST(VersionCheckLadder, AnotherFailureThanAWebRequestsIsLoggedWithItsOwnText) {
    LaunchWorld world;
    // Must come before the launcher is added, so that the very first attempt already finds no
    // client. The ladder treats this like a failed request: four warnings and then the panel.
    world.Engine().ProvideService<platform::web::WebClient>(nullptr);
    world.AddLauncher();
    ASSERT_TRUE(world.Engine().RunUntil([&] { return world.IsRetryPanelShown(); }, 1000));
    const auto warnings = world.Lines(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 4u);
    const std::string prefix = "[getVersion][3] Exception: ";
    ASSERT_THAT(warnings[3], StartsWith(prefix));
    const std::string text = warnings[3].substr(prefix.size());
    EXPECT_THAT(text, HasSubstr("no service of type"));

    world.PressRetry();
    ASSERT_TRUE(RunUntilLines(world, LogLevel::Error, 1));
    // This form has no count, URL or result fields, since there was no web request to take them
    // from. Only the text is shared with the warnings.
    EXPECT_THAT(world.Lines(LogLevel::Error), ElementsAre("[getVersion] Exception: " + text));
    EXPECT_THAT(world.Lines(LogLevel::Exception), ElementsAre("std::logic_error: " + text))
        << "its report cannot be sent either, and fails unobserved";
}

struct AnswerCase {
    const char* Name;
    // Merged member by member: a name already in the default answer is overwritten, a new one is
    // added, and the others keep their defaults.
    nlohmann::json Members;  // over the default answer
    std::string Published;
};

class PublishedAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(PublishedAnswer, GoesToPlatformSettingsAsTheRulesSay) {
    auto answer = VersionAnswer();
    answer.update(GetParam().Members);
    LaunchWorld world;
    world.WriteVersionAnswer(answer);
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started);
    // The whole description is compared, so a case also fails if its member changes a setting it
    // should not touch.
    EXPECT_EQ(DescribePlatformSettings(), GetParam().Published);
    EXPECT_EQ(world.VersionRequestCount(), 1u);
}

// The text in `from` must occur in the defaults, because replacing at a position that was not
// found throws. Only the first occurrence changes: "IsPre=0" to "IsPre=7" leaves the other eight
// settings as they are.
std::string PublishedWith(const std::string& from, const std::string& to) {
    std::string text = PublishedDefaults;
    text.replace(text.find(from), from.size(), to);
    return text;
}

// Only the number 1 turns auditing on; 0, 2 and -1 all give false, so this is no test for
// non-zero. Members that must be ignored get values unlike the defaults: a buildType of 9 in
// either spelling still publishes 2, and a gameVersion of 9.9.9 loses to serverVersion.
INSTANTIATE_TEST_SUITE_P(
    Members, PublishedAnswer,
    testing::Values(
        AnswerCase{"RetcodeOneIsPublishedLikeAnyOther", {{"retcode", 1}}, PublishedDefaults},
        AnswerCase{"IsAuditingZeroIsFalse", {{"isAuditing", 0}}, PublishedDefaults},
        AnswerCase{"IsAuditingTwoIsFalse", {{"isAuditing", 2}}, PublishedDefaults},
        AnswerCase{"IsAuditingMinusOneIsFalse", {{"isAuditing", -1}}, PublishedDefaults},
        AnswerCase{
            "IsAuditingOneIsTrue", {{"isAuditing", 1}}, PublishedWith("IsAuditing=false", "IsAuditing=true")},
        AnswerCase{"IsPreAsReceived", {{"isPre", 7}}, PublishedWith("IsPre=0", "IsPre=7")},
        AnswerCase{"BuildTypeComesFromTheBuildMark", {{"buildType", 9}, {"BuildType", 9}}, PublishedDefaults},
        AnswerCase{"ServerVersionIsTheGameVersion",
                   {{"serverVersion", "3.0.0-rc"}, {"gameVersion", "9.9.9"}},
                   PublishedWith("GameVersion=2.1.0", "GameVersion=3.0.0-rc")}),
    [](const auto& info) { return info.param.Name; });

TEST(VersionRequest, EscapesAVersionWithSpacesAndChineseWithLowerCaseHex) {
    LaunchWorldOptions options;
    options.AppVersion = "1.0.5 测试版 (beta+1)/x";
    LaunchWorld world(options);
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started);
    const auto requests = world.Server().VersionRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].ContentType, "application/x-www-form-urlencoded");
    // Each Chinese character becomes its three UTF-8 bytes, as 测 becomes %e6%b5%8b. A space is
    // %20, and the plus sign must be %2b because a bare plus in a form body reads as a space.
    // Parentheses stay as they are. The comparison also fixes the order of the fields.
    EXPECT_EQ(requests[0].Body,
              "buildType=2&gameVersion=1.0.5%20%e6%b5%8b%e8%af%95%e7%89%88%20(beta%2b1)%2fx&isPre=0");
    // The form as the server decodes it, which shows that the escaping loses nothing.
    EXPECT_THAT(requests[0].Form,
                ElementsAre(std::pair<std::string, std::string>{"buildType", "2"},
                            std::pair<std::string, std::string>{"gameVersion", "1.0.5 测试版 (beta+1)/x"},
                            std::pair<std::string, std::string>{"isPre", "0"}));
    // The log shows the fields before escaping, with numbers as JSON strings too.
    EXPECT_THAT(world.Lines(LogLevel::Info),
                testing::Contains(
                    "[getVersion] request: "
                    "{\"buildType\":\"2\",\"gameVersion\":\"1.0.5 测试版 (beta+1)/x\",\"isPre\":\"0\"}"));
}

// A server that answers too slowly must become a failed attempt that the ladder retries, not a
// launch that waits forever.
struct SlowServerCase {
    const char* Name;
    // The fault hits one request only, so the second attempt succeeds and the boot can go on.
    tools::devserver::FaultRule Fault;
    // Shortens the client's limits, so that the slow answer fails within the frame budget of the
    // test.
    nlohmann::json Web;
};

class SlowServer : public testing::TestWithParam<SlowServerCase> {};

TEST_P(SlowServer, TurnsIntoARetryInsteadOfAHang) {
    LaunchWorldOptions options;
    options.Faults = {GetParam().Fault};
    options.Web = GetParam().Web;
    LaunchWorld world(options);
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(3000), BootOutcome::Started);
    EXPECT_THAT(world.Lines(LogLevel::Warning), ElementsAre(StartsWith("[getVersion][0] Exception: ")));
    EXPECT_EQ(world.VersionRequestCount(), 2u);
    EXPECT_EQ(DescribePlatformSettings(), PublishedDefaults);
}

// A silent server is caught by the stall time alone. A dripping one keeps sending, so it takes
// either a least rate along with the stall time or a deadline for the whole request, here 1000 ms,
// to end the attempt.
INSTANTIATE_TEST_SUITE_P(Faults, SlowServer,
                         testing::Values(SlowServerCase{"SilentServerStalls",
                                                        VersionFault(FaultKind::Stall, 1),
                                                        {{"stallSeconds", 1}}},
                                         SlowServerCase{"DrippingServerIsTooSlow",
                                                        VersionFault(FaultKind::Drip, 1, 200),
                                                        {{"stallSeconds", 1}, {"stallBytesPerSecond", 100}}},
                                         SlowServerCase{"DrippingServerMissesTheDeadline",
                                                        VersionFault(FaultKind::Drip, 1, 100),
                                                        {{"deadlineMs", 1000}}}),
                         [](const auto& info) { return info.param.Name; });

TEST(VersionRequest, AnUntrustedCertificateFailsAsAConnectionErrorIntoTheLadder) {
    // Declared before the world, so the folder and the certificate file in it outlast the launcher
    // that is configured with its path.
    testing_support::TemporaryFolder other;
    const auto otherAuthority = other.Path() / "other-ca.pem";
    // A newly made identity has its own authority, which did not sign the certificate of the
    // world's server. Trusting only this one makes the handshake fail.
    testing_support::WriteFile(otherAuthority, tools::devserver::MakeLocalIdentity().TrustPem);
    LaunchWorldOptions options;
    options.Web = {{"caBundle", otherAuthority.string()}};
    LaunchWorld world(options);
    world.AddLauncher();
    ASSERT_TRUE(world.Engine().RunUntil([&] { return world.IsRetryPanelShown(); }, 2000));
    const auto warnings = world.Lines(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_THAT(warnings[0], StartsWith("[getVersion][0] Exception: "));
    EXPECT_THAT(warnings[0], HasSubstr("certificate"));
    world.PressRetry();
    // The fifth failure has count 4 and is the first to use the detailed error line. No HTTP
    // answer arrived, so the code is 0 and the part with the response headers is left out.
    ASSERT_TRUE(RunUntilLines(world, LogLevel::Error, 1));
    EXPECT_THAT(world.Lines(LogLevel::Error)[0],
                StartsWith("[getVersion][4][" + world.Server().BaseUrl() + std::string(VersionPath) +
                           "] Result:ConnectionError, Code:0, Message:"));
    EXPECT_THAT(world.Lines(LogLevel::Error)[0], testing::Not(HasSubstr("ResponseHeaders")));
    EXPECT_EQ(world.VersionRequestCount(), 0u) << "no request gets past the handshake";
    EXPECT_EQ(DescribePlatformSettings(), UnsetPlatformSettings);
}

}  // namespace
