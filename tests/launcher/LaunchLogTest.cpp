// The launch log's error lines and their remote reports, sent by a real launch to the dev
// server's log sink (or to nowhere).
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/launcher/CodePackages.h"
#include "tests/launcher/LaunchWorld.h"
#include "view/LaunchReport.h"

namespace {

using game::launcher::BootOutcome;
using platform::engine::LogLevel;
using testing::HasSubstr;
using testing::StartsWith;
using testing_support::DescribePlatformSettings;
using testing_support::FieldValue;
using testing_support::LaunchWorld;
using testing_support::LaunchWorldOptions;
using testing_support::VersionFault;
using tools::devserver::FaultKind;
using tools::devserver::VersionPath;

// Runs the ladder, pressing retry at each panel, until the panel shows after the `errors`-th error
// line, and then until the server has `reports` reports. False when a frame budget ran out first.
bool RunToErrorLines(LaunchWorld& world, std::size_t errors, std::size_t reports) {
    // The panel is still up on return, so a later call with a higher count starts by pressing
    // retry at once.
    auto& engine = world.Engine();
    while (true) {
        if (!engine.RunUntil([&] { return world.IsRetryPanelShown(); }, 2000)) return false;
        // Checked with the panel up: the first panel comes with no error line yet, so reaching one
        // error takes at least one press.
        if (world.Lines(LogLevel::Error).size() >= errors) break;
        // The press hides the panel at once, so the next pass waits for a new panel instead of
        // seeing this one again.
        world.PressRetry();
    }
    // Reports travel apart from the ladder, so the panel can show before the server has them; they
    // get a frame budget of their own.
    return engine.RunUntil([&] { return world.Server().Reports().size() >= reports; }, 2000);
}

// The fallback text keeps an absent field apart from one sent empty, which ReportPreferences
// expects when nothing was stored.
std::string Query(const tools::devserver::TrackReport& report, const std::string& name) {
    return FieldValue(report.Query, name).value_or("(missing)");
}

// Result, Code and Headers are what the line must show for the fault. Headers is true where a
// response arrived; without one the code is 0 and the line ends with the message.
struct FailureCase {
    const char* Name;
    tools::devserver::FaultRule Fault;
    const char* Result;
    int Code;
    bool Headers;
};

class FailureReport : public testing::TestWithParam<FailureCase> {};

// The line's message is the failure's text, which the warning of the same failure showed too.
TEST_P(FailureReport, LineEndsWithTheMessageOrWithTheResponseHeadersAndIsReportedAsLogged) {
    LaunchWorldOptions options;
    options.Faults = {GetParam().Fault};
    // The space in the value shows that the header reaches the line unchanged.
    options.ServerHeaders = {{"X-Request-Id", "req 7"}};
    LaunchWorld world(options);
    world.AddLauncher();
    ASSERT_TRUE(RunToErrorLines(world, 1, 1));

    // The last warning belongs to try [3], the one before the first panel, while the error line
    // belongs to try [4] after the press. Both requests meet the same fault, so their texts must
    // agree.
    const std::string warning = world.Lines(LogLevel::Warning).back();
    const std::string warningPrefix = "[getVersion][3] Exception: ";
    ASSERT_THAT(warning, StartsWith(warningPrefix));
    // Taking the text from the warning spares the test a copy of the wording; what follows the
    // prefix is the whole message.
    const std::string message = warning.substr(warningPrefix.size());
    const std::string line = world.Lines(LogLevel::Error).at(0);
    const std::string expected =
        fmt::format("[getVersion][4][{0}{1}] Result:{2}, Code:{3}, Message:{4}", world.Server().BaseUrl(),
                    VersionPath, GetParam().Result, GetParam().Code, message);
    if (GetParam().Headers) {
        const std::string withHeaders = expected + ", ResponseHeaders:";
        ASSERT_THAT(line, StartsWith(withHeaders));
        // The parse rejects trailing text, so the headers' JSON must be the end of the line.
        const auto headers = nlohmann::json::parse(line.substr(withHeaders.size()));
        ASSERT_TRUE(headers.is_object());
        EXPECT_EQ(headers.value("X-Request-Id", ""), "req 7");
        // X-Fault is not among the headers set above; it comes with the faulted answer, which
        // shows whose headers were logged.
        EXPECT_EQ(headers.value("X-Fault", ""), "status");
    } else {
        // Equality, not a prefix match, so an empty headers part would fail the test as well.
        EXPECT_EQ(line, expected);
    }
    EXPECT_THAT(world.ReportMessages(), testing::ElementsAre(line));
}

// The count of -1 sets no limit: the error line needs five failed requests, and a fault that ended
// sooner would let the launch go on.
INSTANTIATE_TEST_SUITE_P(Faults, FailureReport,
                         testing::Values(FailureCase{"HttpErrorWithHeaders",
                                                     VersionFault(FaultKind::Status, -1, 502),
                                                     "ProtocolError", 502, true},
                                         FailureCase{"ResetWithoutResponse", VersionFault(FaultKind::Reset),
                                                     "ConnectionError", 0, false}),
                         [](const auto& info) { return info.param.Name; });

struct ObsTextCase {
    const char* Name;
    // Also chooses the world's options, as the package fetch is reached with the device setup.
    bool Device;  // fail the package fetch rather than the version check
    // The name in the brackets that open the error line.
    const char* Operation;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the struct's raw bytes.
void PrintTo(const ObsTextCase& header, std::ostream* out) { *out << header.Name; }

class ObsTextHeader : public testing::TestWithParam<ObsTextCase> {};

// Old proxies send field bytes that are not UTF-8 (a Latin-1 "é" here): the line still gets
// written, with those bytes taken as Latin-1, and the ladder goes on to its panel.
TEST_P(ObsTextHeader, IsWrittenAsLatin1AndTheLadderGoesOn) {
    auto options = GetParam().Device ? testing_support::DeviceOptions() : LaunchWorldOptions{};
    const std::string path = GetParam().Device ? "/assemblies/" : std::string(VersionPath);
    // The rule's fields run kind, value, count, path, so 503 is the status and -1 the count;
    // VersionFault takes those two the other way round.
    options.Faults = {{FaultKind::Status, 503, -1, path}};
    // The byte E9 alone is not valid UTF-8. Via is sent twice to show that repeated headers are
    // joined into one value.
    options.ServerHeaders = {{"X-Note", "caf\xe9"}, {"Via", "a"}, {"Via", "b"}};
    LaunchWorld world(options);
    world.AddLauncher();
    // Two error lines show that the ladder survived writing the first one and came round again.
    ASSERT_TRUE(RunToErrorLines(world, 2, 2));

    const auto errors = world.Lines(LogLevel::Error);
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& line : errors) {
        ASSERT_THAT(line, StartsWith("[" + std::string(GetParam().Operation) + "]"));
        ASSERT_THAT(line, HasSubstr(", ResponseHeaders:"));
        // 18 is the length of ", ResponseHeaders:", so the parse starts at the opening brace. It
        // throws on bytes that are not UTF-8, so the header must already have been converted.
        const auto headers = nlohmann::json::parse(line.substr(line.find(", ResponseHeaders:") + 18));
        // The single byte E9 read as Latin-1 is U+00E9, which takes the two bytes C3 A9 in the
        // line's UTF-8.
        EXPECT_EQ(headers.value("X-Note", ""), "caf\u00e9");
        EXPECT_EQ(headers.value("Via", ""), "a, b");
    }
    EXPECT_TRUE(world.IsRetryPanelShown());
    EXPECT_THAT(world.ReportMessages(), testing::UnorderedElementsAreArray(errors)) << "reports travel in any order";
    EXPECT_THAT(world.Lines(LogLevel::Exception), testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Faults, ObsTextHeader,
                         testing::Values(ObsTextCase{"VersionCheck", false, "getVersion"},
                                         ObsTextCase{"PackageFetch", true, "GetDataAsync"}),
                         [](const auto& info) { return info.param.Name; });

TEST(LaunchLog, ReportCarriesReservedCharactersLineBreaksAndChineseIntact) {
    LaunchWorldOptions options;
    options.Faults = {VersionFault(FaultKind::Status)};
    // Sent raw, the ampersand and equals sign would start a new field, the hash would end the
    // query, and the line break would split the request line.
    options.AppVersion = "1.0 beta&x=1#2+3\n版本";
    options.PrepareResources = [](const std::filesystem::path& resources) {
        // The count constructor makes a file of one zero byte; the literal "\0" would convert to
        // an empty string and so to an empty file.
        testing_support::WriteFile(resources / "build_mark", std::string(1, '\0'));
    };
    LaunchWorld world(options);
    auto& preferences = world.Engine().GetPreferences();
    // Stored before the launcher is added, because the first report reads these values and later
    // ones reuse them.
    preferences.SetString("LoginAccountKey", "玩家 a&b=c#d");
    preferences.SetString("LastUid", "uid\r\n42%");
    world.AddLauncher();
    ASSERT_TRUE(RunToErrorLines(world, 1, 1));

    const auto report = world.Server().Reports().at(0);
    const std::string line = world.Lines(LogLevel::Error).at(0);
    EXPECT_THAT(line, HasSubstr("\n")) << "the failure's message carries the answer's body";
    // The comparison covers the line break found above, so the message is proven to cross the
    // address whole.
    EXPECT_EQ(Query(report, "message"), line);
    EXPECT_EQ(Query(report, "gameVersion"), "1.0 beta&x=1#2+3\n版本");
    EXPECT_EQ(Query(report, "lastCode"), "玩家 a&b=c#d");
    EXPECT_EQ(Query(report, "lastUid"), "uid\r\n42%");
    EXPECT_EQ(Query(report, "buildType"), "0");
    // Target is the address as sent, before decoding: the space is %20 rather than a plus, the
    // plus itself is %2B, and each Chinese character becomes its three UTF-8 bytes.
    EXPECT_THAT(report.Target, StartsWith("/logstores/client/track?APIVersion=0.6.0&buildType=0&gameVersion="
                                          "1.0%20beta%26x%3D1%232%2B3%0A%E7%89%88%E6%9C%AC&lastCode="));
    // APIVersion, buildType, gameVersion, lastCode, lastUid and message. An unescaped "&x=1" in
    // the version would add a seventh.
    EXPECT_EQ(report.Query.size(), 6u);
}

// An error page long enough to make the report's address too long for a server: the report
// still arrives, its message cut with the marker, while the local line keeps the page.
TEST(LaunchLog, ALineTooLongForAnAddressIsReportedCut) {
    LaunchWorldOptions options;
    // The value is the length of the page, which the local line must hold in full as 20000 times
    // x.
    options.Faults = {VersionFault(FaultKind::ErrorBody, -1, 20000)};
    LaunchWorld world(options);
    world.AddLauncher();
    ASSERT_TRUE(RunToErrorLines(world, 1, 1));

    const std::string line = world.Lines(LogLevel::Error).at(0);
    EXPECT_THAT(line, HasSubstr(std::string(20000, 'x')));
    const auto report = world.Server().Reports().at(0);
    // The limit applies to the full address, so the server's base counts along with the path and
    // query.
    EXPECT_LE(world.Server().BaseUrl().size() + report.Target.size(), game::view::ReportUrlLimit);
    const std::string message = Query(report, "message");
    // The marker's position is also the number of bytes kept from the line, which the marker
    // itself must repeat.
    const std::size_t kept = message.find("... [cut at ");
    ASSERT_NE(kept, std::string::npos) << message;
    EXPECT_GT(kept, 0u);
    // If 1500 bytes of a 20100-byte line were kept, the message would be those 1500 bytes followed
    // by "... [cut at 1500 of 20100 bytes]".
    EXPECT_EQ(message,
              line.substr(0, kept) + fmt::format("... [cut at {0} of {1} bytes]", kept, line.size()));
}

struct PreferencesCase {
    const char* Name;
    // Empty means the keys are never written before the first report, unlike a pair of empty
    // strings.
    std::optional<std::pair<std::string, std::string>> Stored;  // LoginAccountKey, LastUid
};

class ReportPreferences : public testing::TestWithParam<PreferencesCase> {};

TEST_P(ReportPreferences, AreReadOnceByTheFirstReportOfTheLauncher) {
    LaunchWorldOptions options;
    options.Faults = {VersionFault(FaultKind::Status)};
    LaunchWorld world(options);
    auto& preferences = world.Engine().GetPreferences();
    if (const auto& stored = GetParam().Stored) {
        preferences.SetString("LoginAccountKey", stored->first);
        preferences.SetString("LastUid", stored->second);
    }
    world.AddLauncher();
    ASSERT_TRUE(RunToErrorLines(world, 1, 1));
    // Changed after the first report arrived, so a second read would show up as acc-2 and 2002 in
    // the next one.
    preferences.SetString("LoginAccountKey", "acc-2");
    preferences.SetString("LastUid", "2002");
    ASSERT_TRUE(RunToErrorLines(world, 2, 2));

    // With nothing stored, both reports must carry empty values although the keys exist by the
    // second: the absence is remembered too.
    const auto expected = GetParam().Stored.value_or(std::pair<std::string, std::string>{"", ""});
    for (const auto& report : world.Server().Reports()) {
        EXPECT_EQ(Query(report, "lastCode"), expected.first);
        EXPECT_EQ(Query(report, "lastUid"), expected.second);
    }
}

INSTANTIATE_TEST_SUITE_P(Stored, ReportPreferences,
                         testing::Values(PreferencesCase{"NoneStored", std::nullopt},
                                         PreferencesCase{
                                             "Stored", std::pair<std::string, std::string>{"acc-1", "1001"}}),
                         [](const auto& info) { return info.param.Name; });

// A port on loopback that nothing listens on.
int ClosedPort() {
    // The port stays zero in the address, so bind lets the system pick a free one, getsockname
    // reads it back, and closing the socket leaves it without a listener.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    // The port is stored in network byte order; on a little-endian machine 50000 would otherwise
    // read as 20675.
    return ntohs(address.sin_port);
}

// What one launch leaves behind, in a form that can be compared with another launch in the same
// process.
struct LaunchRecord {
    BootOutcome Outcome;
    std::vector<std::string> Lines;  // every line but exceptions, the server's address as "<server>"
    std::vector<std::string> Exceptions;
    std::string Settings;
};

// Five failed version requests (the fifth reported), then an answer; the boot goes on.
LaunchRecord LaunchWithOneReport(bool logServiceReachable) {
    LaunchWorldOptions options;
    options.Faults = {VersionFault(FaultKind::Status, 5)};
    // Just the log host moves to the closed port; version and package requests still go to the dev
    // server.
    if (!logServiceReachable) options.LogHost = "https://127.0.0.1:" + std::to_string(ClosedPort());
    LaunchWorld world(options);
    world.AddLauncher();
    auto& engine = world.Engine();
    // The first panel follows requests one to four and the second follows the fifth, which writes
    // the error line. The second press sends the sixth, which is past the fault's count and gets
    // an answer.
    for (int press = 0; press < 2; ++press) {
        if (!engine.RunUntil([&] { return world.IsRetryPanelShown(); }, 2000)) return {};
        world.PressRetry();
    }
    LaunchRecord record;
    record.Outcome = world.RunUntilBootEnds(2000);
    // Taken before the function returns, since the next LaunchWorld resets these process-wide
    // settings.
    record.Settings = DescribePlatformSettings();
    // Each launch has a server of its own, whose address would make equal lines differ.
    const std::string base = world.Server().BaseUrl();
    for (const auto& entry : engine.GetLog().Captured()) {
        // The SDK bridge lives for the process, so only the first launch of a test process meets it fresh.
        if (entry.Level == LogLevel::Exception || entry.Text.starts_with("[Game.Main] sdk ")) continue;
        std::string text = entry.Text;
        // Searching from the start again is enough and ends, because the replacement does not
        // contain the address.
        for (auto at = text.find(base); at != std::string::npos; at = text.find(base))
            text.replace(at, base.size(), "<server>");
        record.Lines.push_back(text);
    }
    // The report ends (delivered or failed) when it ends, before or after the boot.
    engine.RunUntil([&] { return world.Web().RunningCount() == 0; }, 2000);
    // Read after the last request has ended, so that a report failing later than the boot is still
    // seen.
    record.Exceptions = world.Lines(LogLevel::Exception);
    return record;
}

TEST(LaunchLog, AnUnreachableLogServiceLeavesTheLaunchAsIfTheReportsHadArrived) {
    const LaunchRecord delivered = LaunchWithOneReport(true);
    const LaunchRecord lost = LaunchWithOneReport(false);
    // Stops here if the first launch did not start; two launches that broke off alike would
    // otherwise compare as equal.
    ASSERT_EQ(delivered.Outcome, BootOutcome::Started);
    EXPECT_EQ(lost.Outcome, BootOutcome::Started);
    EXPECT_EQ(lost.Lines, delivered.Lines);
    EXPECT_EQ(lost.Settings, delivered.Settings);
    EXPECT_TRUE(delivered.Exceptions.empty());
    EXPECT_THAT(lost.Exceptions, testing::ElementsAre(StartsWith("platform::web::WebRequestException: ")))
        << "the failed report goes to the handler of unobserved failures, once";
}

}  // namespace
