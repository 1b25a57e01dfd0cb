// Outcome reports from real player processes on the device path: the dev server's sink (and
// nginx's) appends them to its reports log, launcher-pack health ingests the log, and each launch
// is counted once with the outcome and first cause it had: a good launch, a package that failed
// its digest once, a build that aborts twice and then falls back, a refused release statement.
// Reports are off unless the override turns them on.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "packages/ReleaseKeys.h"
#include "tests/e2e/ExampleBuilds.h"
#include "tests/e2e/NginxServer.h"
#include "tests/e2e/PlayerProcess.h"
#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/DevServer.h"
#include "tools/launcher-devserver/FaultPlan.h"

namespace {

using e2e_support::PlayerRun;
namespace fs = std::filesystem;

// The player prints this once a report has been delivered. A run that waits for it has its line in
// the sink's log before the test reads that log.
constexpr const char* Delivered = "[OutcomeReport] delivered";

std::string FileText(const fs::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Read from the same app folder that Launch() gives the player, so a signed statement names the
// app that will check it. A missing key throws and fails the test.
std::string AppIdentifier() {
    std::ifstream file(LAUNCHER_APP_DIR "/resources/settings.json");
    return nlohmann::json::parse(file).at("app").at("identifier").get<std::string>();
}

using Build = e2e_support::ExampleBuild;

// Sets up one release folder, one sandbox and one reports log per test. A test starts a server,
// writes the override, packs a build and launches the player, in that order where the override
// needs the server's address. Launches within a test share the sandbox, so what one leaves on the
// device is there for the next.
class OutcomeReports : public testing::Test {
protected:
    // The folder has a content directory and an empty version answer from the start, before a
    // server is pointed at it.
    OutcomeReports() {
        fs::create_directories(Release() / "content");
        testing_support::WriteFile(Release() / "version.json", "{}");
    }

    // Must run before WriteOverride, which copies _baseUrl into the settings. The certificate path
    // is the one the override names as the player's CA bundle.
    void StartDevServer() {
        tools::devserver::DevServerOptions options;
        options.ReleaseFolder = Release();
        options.TrustPemPath = _folder.Path() / "ca.pem";
        options.ReportsLogPath = ReportsLog();
        _server.emplace(std::move(options));
        _baseUrl = _server->BaseUrl();
    }

    // Leaves outcomeReports out altogether when reports is false, so the app's own default is what
    // gets tested.
    void WriteOverride(bool reports, const nlohmann::json& more = nlohmann::json::object()) {
        nlohmann::json override = {
            {"deployment", {{"platformHost", _baseUrl}, {"cdnServer", _baseUrl}, {"logHost", _baseUrl}}},
            {"web", {{"caBundle", (_folder.Path() / "ca.pem").string()}}},
            {"lastGoodFallback", {{"enabled", true}, {"failuresToMarkBad", 2}, {"startedAfterFrames", 20}}}};
        if (reports) override["outcomeReports"] = {{"enabled", true}};
        // update() replaces whole top-level keys and does not merge inside them: passing "web" in
        // more would drop the caBundle set above.
        override.update(more);
        testing_support::WriteFile(_folder.Path() / "override.json", override.dump());
    }

    // Pass an empty lingerUntil for a run that will print no delivery, such as one that aborts, is
    // refused or has reports off; there is nothing for it to wait for. The run name only names the
    // output file, so each launch keeps its own transcript.
    PlayerRun Launch(const std::string& runName, const std::string& lingerUntil = Delivered) {
        std::vector<std::string> arguments{"--app",
                                           LAUNCHER_APP_DIR,
                                           "--platform",
                                           "android",
                                           "--headless",
                                           "--settings-override",
                                           (_folder.Path() / "override.json").string(),
                                           "--sandbox",
                                           (_folder.Path() / "sandbox").string(),
                                           "--virtual-step-ms",
                                           "50",
                                           "--exit-on-launch",
                                           "--frames",
                                           "3000",
                                           "--press-retry-after",
                                           "0.2"};
        if (!lingerUntil.empty()) arguments.insert(arguments.end(), {"--linger-until", lingerUntil});
        return e2e_support::RunPlayer(arguments, _folder.Path() / (runName + ".out"));
    }

    // The outcome lines of the reports log, decoded by launcher-pack.
    std::vector<nlohmann::json> OutcomeReportLines() const {
        const auto out = _folder.Path() / "decoded.out";
        const auto run = e2e_support::RunProgram(LAUNCHER_PACK, {"reports", ReportsLog().string()}, out);
        EXPECT_EQ(run.ExitStatus, 0) << run.Transcript();
        std::vector<nlohmann::json> lines;
        for (const std::string& line : run.Output) {
            // Parsing without exceptions gives a discarded value for a line that is not JSON. The
            // is_object() test must come first, because value() throws on anything but an object.
            auto json = nlohmann::json::parse(line, nullptr, false);
            if (json.is_object() && json.value("path", "") == "/logstores/client/outcome")
                lines.push_back(json);
        }
        return lines;
    }

    // launcher-pack health's summary of the reports log (ingested into a fresh store).
    nlohmann::json Health() const {
        const auto database = _folder.Path() / "health.sqlite";
        const auto ingest = e2e_support::RunProgram(
            LAUNCHER_PACK, {"health", "ingest", ReportsLog().string(), "--db", database.string()},
            _folder.Path() / "ingest.out");
        EXPECT_EQ(ingest.ExitStatus, 0) << ingest.Transcript();
        const auto summary = e2e_support::RunProgram(
            LAUNCHER_PACK, {"health", "--db", database.string(), "--json"}, _folder.Path() / "summary.out");
        EXPECT_EQ(summary.ExitStatus, 0) << summary.Transcript();
        std::string text;
        // Line ends can be dropped here because JSON needs no whitespace between its tokens.
        for (const std::string& line : summary.Output) text += line;
        return nlohmann::json::parse(text);
    }

    fs::path Release() const { return _folder.Path() / "release"; }
    fs::path ReportsLog() const { return _folder.Path() / "reports.log"; }

    testing_support::TemporaryFolder _folder;
    std::optional<tools::devserver::DevServer> _server;
    std::string _baseUrl;
};

// launch id -> {outcome, cause}
std::map<std::string, std::pair<std::string, std::string>> ByLaunch(
    const std::vector<nlohmann::json>& lines) {
    std::map<std::string, std::pair<std::string, std::string>> launches;
    for (const auto& line : lines) {
        const auto& report = line["report"];
        launches[report["launch"].get<std::string>()] = {report["outcome"], report["cause"]};
    }
    return launches;
}

// Makes five launches, of which three report: a good one, one with a digest failure and one that
// falls back. The two aborted launches between them must add nothing.
TEST_F(OutcomeReports, EachLaunchIsReportedOnceWithItsOutcomeAndCountedByHealth) {
    StartDevServer();
    WriteOverride(true);
    e2e_support::PackExampleBuild(Release(), Build::Good);
    const auto good = Launch("good");
    ASSERT_EQ(good.ExitStatus, 0) << good.Transcript();

    e2e_support::PackExampleBuild(Release(), Build::GoodRepacked);
    // Spoils one answer under /assemblies/. The launch still reaches the entry, and its report
    // keeps the cause of the first failure: "entry" with "md5_mismatch".
    _server->SetFaults({tools::devserver::ParseFaultRule("wrong:1@/assemblies/")});
    const auto digestFailure = Launch("digest-failure");
    ASSERT_EQ(digestFailure.ExitStatus, 0) << digestFailure.Transcript();

    e2e_support::PackExampleBuild(Release(), Build::Aborting);
    // Two aborts match failuresToMarkBad in the override, so the third launch of this build is the
    // one that falls back. These runs do not linger, as they never deliver a report.
    for (const char* run : {"abort-1", "abort-2"}) ASSERT_NE(Launch(run, "").ExitStatus, 0) << run;
    const auto fallback = Launch("fallback");
    ASSERT_EQ(fallback.ExitStatus, 0) << fallback.Transcript();
    ASSERT_TRUE(fallback.HasLineStartingWith("error [Fallback]")) << fallback.Transcript();

    const auto lines = OutcomeReportLines();
    const auto launches = ByLaunch(lines);
    EXPECT_EQ(lines.size(), launches.size()) << "a launch reported twice";
    // Launch ids differ from run to run, so only the outcome and cause pairs are compared, and a
    // multiset keeps equal pairs apart.
    std::multiset<std::pair<std::string, std::string>> kinds;
    for (const auto& [launch, kind] : launches) kinds.insert(kind);
    using Kind = std::pair<std::string, std::string>;
    EXPECT_EQ(kinds,
              (std::multiset<Kind>{{"entry", ""}, {"entry", "md5_mismatch"}, {"fallback", "fallback"}}))
        << "the aborted launches never returned from the entry, so they report nothing themselves";
    // The whole decoded line is searched, so the install id's field name may not turn up in any
    // part of it.
    for (const auto& line : lines) {
        const std::string query = line.dump();
        EXPECT_EQ(query.find("installId"), std::string::npos) << query;
        EXPECT_EQ(line["report"]["channel"], "2") << "the build type of the example app, not a pre-release";
    }

    const nlohmann::json health = Health();
    // Summed over all rows, because the launches ran different builds and health lists each
    // release separately.
    std::int64_t launched = 0, entries = 0, fallbacks = 0;
    for (const auto& release : health) {
        launched += release["launches"].get<std::int64_t>();
        entries += release["entries"].get<std::int64_t>();
        fallbacks += release["fallbacks"].get<std::int64_t>();
    }
    EXPECT_EQ(launched, 3);
    EXPECT_EQ(entries, 2);
    EXPECT_EQ(fallbacks, 1);
}

// Signs three answers with counters 2, 3 and 4. The device takes 3, is then offered 2 and refuses
// it, and takes 4 afterwards. The refused launch exits without waiting for a delivery; its report
// arrives with the one from the last launch.
TEST_F(OutcomeReports, ARefusedReleaseIsQueuedAndSentWithTheNextLaunchsReport) {
    StartDevServer();
    const fs::path keyFile = _folder.Path() / "release.key";
    const auto key = game::packages::GenerateKeyFile(keyFile);
    // The key must exist before the override is written, since the player gets the public half
    // through it.
    WriteOverride(true, {{"releaseSigning", {{"publicKeys", {game::packages::PublicKeyText(key)}}}}});
    game::packages::pack::SigningRequest signing;
    signing.KeyFile = keyFile;
    signing.ValidFor = std::chrono::hours(1);
    signing.App = AppIdentifier();
    // An answer signed with a lower counter than the one the device will have taken: refused.
    signing.Counter = 2;
    e2e_support::PackExampleBuild(Release(), Build::GoodRepacked, signing);
    // Packing writes version.json anew, so the answer with counter 2 is kept here before the next
    // pack replaces it.
    const std::string older = FileText(Release() / "version.json");
    signing.Counter = 3;
    e2e_support::PackExampleBuild(Release(), Build::Good, signing);
    ASSERT_EQ(Launch("signed").ExitStatus, 0);

    // Only the version answer goes back to the older one. Its signature is genuine and its hour
    // has not passed, so the lower counter, 2 after 3, is what makes it unacceptable.
    testing_support::WriteFile(Release() / "version.json", older);
    const auto refused = Launch("refused", "");
    EXPECT_NE(refused.ExitStatus, 0) << refused.Transcript();

    // Higher than the 3 already taken, so this launch succeeds and can send what the refused one
    // left behind.
    signing.Counter = 4;
    e2e_support::PackExampleBuild(Release(), Build::GoodRepacked, signing);
    const auto next = Launch("next");
    ASSERT_EQ(next.ExitStatus, 0) << next.Transcript();

    const auto launches = ByLaunch(OutcomeReportLines());
    std::multiset<std::pair<std::string, std::string>> kinds;
    for (const auto& [launch, kind] : launches) kinds.insert(kind);
    using Kind = std::pair<std::string, std::string>;
    // Three reports from three launches: the two good ones are equal pairs, and the refusal
    // appears once.
    EXPECT_EQ(kinds, (std::multiset<Kind>{{"entry", ""}, {"refused", "signature_refused"}, {"entry", ""}}));
    for (const auto& line : OutcomeReportLines()) {
        if (line["report"]["outcome"] != "refused") continue;
        EXPECT_EQ(line["report"]["core"].get<std::string>().size(), 32u) << "the refused release is named";
    }
    const nlohmann::json health = Health();
    std::int64_t refusals = 0;
    for (const auto& release : health) refusals += release["refusals"].get<std::int64_t>();
    EXPECT_EQ(refusals, 1);
}

// Offers one build to every device and another as the candidate of a full rollout, then checks
// that the report names the candidate and a bucket but not the install id.
TEST_F(OutcomeReports, ARolloutsCandidateIsReportedWithTheDevicesBucketAndNeverItsInstallId) {
    StartDevServer();
    WriteOverride(true);
    // Packed first and its answer kept, because the second pack overwrites version.json. The
    // stable answer then carries the candidate's answer inside its rollout object.
    const auto candidate = e2e_support::PackExampleBuild(Release(), Build::GoodRepacked);
    const auto candidateAnswer = nlohmann::json::parse(FileText(Release() / "version.json"));
    e2e_support::PackExampleBuild(Release(), Build::Good);
    auto answer = nlohmann::json::parse(FileText(Release() / "version.json"));
    // At 100 percent every bucket is chosen, so the test does not depend on the install id this
    // sandbox happens to get.
    answer["rollout"] = {{"percent", 100}, {"salt", std::string(32, '5')}, {"candidate", candidateAnswer}};
    testing_support::WriteFile(Release() / "version.json", answer.dump());
    const auto run = Launch("candidate");
    ASSERT_EQ(run.ExitStatus, 0) << run.Transcript();

    const auto lines = OutcomeReportLines();
    // Fatal, because lines[0] is used right below.
    ASSERT_EQ(lines.size(), 1u);
    const auto& report = lines[0]["report"];
    EXPECT_EQ(report["core"], candidate.AsmCore) << "the build the device ran: the candidate's";
    EXPECT_EQ(report["main"], candidate.AsmMain);
    ASSERT_TRUE(report.contains("bucket")) << report.dump();
    // The report comes from a query string, so its numbers are text and have to be converted.
    const int bucket = std::stoi(report["bucket"].get<std::string>());
    EXPECT_GE(bucket, 0);
    EXPECT_LT(bucket, 10000);
    std::ifstream preferences(_folder.Path() / "sandbox" / "preferences.json");
    const auto stored = nlohmann::json::parse(preferences);
    // Without a stored id, the search below would have nothing to look for.
    ASSERT_TRUE(stored.contains("LauncherInstallId"));
    // Searches the raw log for the id's value, not the decoded lines for a field name, so the id
    // would be found under any name as long as it is written out unchanged.
    EXPECT_EQ(FileText(ReportsLog()).find(stored["LauncherInstallId"].get<std::string>()), std::string::npos);
}

// Checks both ends: no request came to the outcome path, and the player left no
// outcome_reports.txt in its sandbox for a later launch.
TEST_F(OutcomeReports, AnAppWithoutTheSettingSendsNone) {
    StartDevServer();
    WriteOverride(false);
    e2e_support::PackExampleBuild(Release(), Build::Good);
    const auto run = Launch("default", "");
    ASSERT_EQ(run.ExitStatus, 0) << run.Transcript();
    EXPECT_EQ(_server->RequestCount("/logstores/client/outcome"), 0u);
    EXPECT_FALSE(fs::exists(_folder.Path() / "sandbox" / "outcome_reports.txt"));
}

// The same path with nginx in place of the dev server: its log must be readable by the same
// launcher-pack commands.
TEST_F(OutcomeReports, NginxLogsTheReportForHealthToCount) {
    e2e_support::PackExampleBuild(Release(), Build::Good);
    e2e_support::NginxServer nginx(_folder.Path() / "nginx", Release());
    // StartDevServer is not called here, so the test itself stores the certificate where the
    // override points and sets _baseUrl. Both must be done before WriteOverride and the launch.
    testing_support::WriteFile(_folder.Path() / "ca.pem", nginx.TrustPem());
    _baseUrl = nginx.BaseUrl();
    WriteOverride(true);
    const auto run = Launch("nginx");
    ASSERT_EQ(run.ExitStatus, 0) << run.Transcript();
    nginx.Probe();
    // Copied to the path that OutcomeReportLines and Health read. copy_file fails if the target
    // exists, which holds no risk here as no dev server writes to that path. Lines that nginx adds
    // later are not in the copy.
    fs::copy_file(nginx.ReportLog(), ReportsLog());
    const auto launches = ByLaunch(OutcomeReportLines());
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches.begin()->second.first, "entry");
    const nlohmann::json health = Health();
    ASSERT_EQ(health.size(), 1u);
    EXPECT_EQ(health[0]["launches"], 1);
    EXPECT_EQ(health[0]["entries"], 1);
    // Shows that the measured times survive nginx's log as well as the outcome does: the summary
    // has an entry time and not null.
    EXPECT_NE(health[0]["times"]["entryMs"], nullptr);
}

}  // namespace
