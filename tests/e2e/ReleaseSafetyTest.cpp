// Signed releases and the last-good fallback with real player processes on the device path,
// against a dev server whose release the test rewrites between launches: a signed release
// launches and an answer rolled back to a lower counter is refused before any package request; a
// build that aborts in its entry on two launches in a row is replaced by the last build that
// started, from its kept cache files, until the answer names another build; a kill -9 between the
// starting and started marks is one failure, never enough to mark a good build bad.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "launcher/LastGoodBuild.h"
#include "packages/ReleaseKeys.h"
#include "tests/e2e/ExampleBuilds.h"
#include "tests/e2e/PlayerProcess.h"
#include "tests/engine/ServerOverride.h"
#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/DevServer.h"
#include "tools/launcher-pack/Release.h"

namespace {

using e2e_support::PlayerRun;
using game::launcher::BuildIdentity;
namespace fs = std::filesystem;

constexpr int AbortStatus = 128 + SIGABRT;
constexpr int KillStatus = 128 + SIGKILL;

using Build = e2e_support::ExampleBuild;

std::string Transcript(const PlayerRun& run) {
    std::string text;
    for (const std::string& line : run.Output) text += line + "\n";
    return text;
}

std::size_t CountStartingWith(const PlayerRun& run, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::count_if(run.Output.begin(), run.Output.end(),
                      [&](const std::string& line) { return line.starts_with(prefix); }));
}

class ReleaseSafety : public testing::Test {
protected:
    ReleaseSafety() : _server(ServerOptions(_folder.Path())) {
        WriteOverride("override.json", 20);
        // Long enough that a killed launch is always between its two marks.
        WriteOverride("override-slow.json", 1000000);
    }

    static tools::devserver::DevServerOptions ServerOptions(const fs::path& root) {
        fs::create_directories(root / "release" / "content");
        testing_support::WriteFile(root / "release" / "version.json", "{}");
        tools::devserver::DevServerOptions options;
        options.ReleaseFolder = root / "release";
        options.TrustPemPath = root / "ca.pem";
        return options;
    }

    void WriteOverride(const std::string& name, std::uint64_t startedAfterFrames,
                       const nlohmann::json& more = nlohmann::json::object()) {
        nlohmann::json fallback = {
            {"lastGoodFallback",
             {{"enabled", true}, {"failuresToMarkBad", 2}, {"startedAfterFrames", startedAfterFrames}}}};
        fallback.update(more);
        testing_support::WriteServerOverride(_folder.Path(), _server.BaseUrl(), {}, fallback, name);
    }

    // Packs `build` into the served release (older packages stay) and makes it the answer.
    BuildIdentity Answer(Build build, const game::packages::pack::SigningRequest& signing = {}) {
        return e2e_support::PackExampleBuild(_folder.Path() / "release", build, signing);
    }

    std::vector<std::string> Arguments(const std::string& override) const {
        return {"--app",
                LAUNCHER_APP_DIR,
                "--platform",
                "android",
                "--headless",
                "--settings-override",
                (_folder.Path() / override).string(),
                "--sandbox",
                Sandbox().string(),
                "--virtual-step-ms",
                "50"};
    }

    PlayerRun Launch(const std::string& runName, const std::string& override = "override.json") {
        auto arguments = Arguments(override);
        arguments.insert(arguments.end(),
                         {"--exit-on-launch", "--frames", "3000", "--press-retry-after", "0.2"});
        return e2e_support::RunPlayer(arguments, _folder.Path() / (runName + ".out"));
    }

    // A launch killed with SIGKILL once its build is marked starting, before it can count as started.
    PlayerRun LaunchAndKillBetweenTheMarks(const std::string& runName, const BuildIdentity& build) {
        const auto output = _folder.Path() / (runName + ".out");
        const pid_t pid = e2e_support::StartPlayer(Arguments("override-slow.json"), output);
        bool starting = false;
        for (int poll = 0; poll < 1200 && !starting; ++poll) {  // at most a minute
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            starting = StartingBuild() == build;
        }
        ::kill(pid, SIGKILL);
        auto run = e2e_support::WaitForPlayer(pid, output);
        EXPECT_TRUE(starting) << "the launch never marked its build starting\n" << Transcript(run);
        return run;
    }

    // The build the device's record holds as starting, read as the player left the file.
    std::optional<BuildIdentity> StartingBuild() const {
        std::ifstream file(Sandbox() / "preferences.json");
        const auto preferences = nlohmann::json::parse(file, nullptr, false);
        if (!preferences.is_object() || !preferences.contains(game::launcher::LastGoodBuild::PreferenceKey))
            return std::nullopt;
        const auto record = nlohmann::json::parse(
            preferences[game::launcher::LastGoodBuild::PreferenceKey].get<std::string>(), nullptr, false);
        if (!record.is_object() || !record.contains("starting") || !record["starting"].is_object())
            return std::nullopt;
        const auto& starting = record["starting"];
        return BuildIdentity{starting.value("asmCore", ""), starting.value("asmMain", ""),
                             starting.value("asmMetas", "")};
    }

    fs::path Sandbox() const { return _folder.Path() / "sandbox"; }

    std::string StartedLine(const BuildIdentity& build) const {
        return "info [LastGoodBuild] started: " + build.Describe();
    }

    std::string FallbackLine(const BuildIdentity& bad, const BuildIdentity& good) const {
        return "error [Fallback] the answer's build (" + bad.Describe() +
               ") failed to start on 2 launches in a row; launching the last build that started (" +
               good.Describe() + ")";
    }

    testing_support::TemporaryFolder _folder;
    tools::devserver::DevServer _server;
};

std::string AppIdentifier() {
    std::ifstream file(LAUNCHER_APP_DIR "/resources/settings.json");
    return nlohmann::json::parse(file).at("app").at("identifier").get<std::string>();
}

TEST_F(ReleaseSafety, ASignedReleaseLaunchesAndAnAnswerRolledBackToALowerCounterIsRefused) {
    const fs::path keyFile = _folder.Path() / "release.key";
    const auto key = game::packages::GenerateKeyFile(keyFile);
    WriteOverride("override-signed.json", 20,
                  {{"releaseSigning", {{"publicKeys", {game::packages::PublicKeyText(key)}}}}});
    game::packages::pack::SigningRequest signing{keyFile, 3, std::chrono::hours(1), AppIdentifier(),
                                                 "android"};
    Answer(Build::Good, signing);

    const auto signedRun = Launch("signed", "override-signed.json");

    ASSERT_EQ(signedRun.ExitStatus, 0) << Transcript(signedRun);
    EXPECT_TRUE(signedRun.HasLineStartingWith("info [getVersion] release verified: counter 3, key " +
                                              game::packages::KeyId(key) + ", expires "))
        << Transcript(signedRun);
    EXPECT_TRUE(signedRun.HasLineStartingWith("info [Game.Main] StartGame: ")) << Transcript(signedRun);
    const auto packagesAfterFirst = _server.RequestCount("/assemblies/");

    signing.Counter = 2;
    Answer(Build::GoodRepacked, signing);
    const auto rolledBack = Launch("rolled-back", "override-signed.json");

    EXPECT_NE(rolledBack.ExitStatus, 0) << Transcript(rolledBack);
    const std::string refusal =
        "[getVersion] release refused: the release counter 2 is below 3, the highest this device accepted";
    EXPECT_TRUE(rolledBack.HasLine("error " + refusal)) << Transcript(rolledBack);
    // The ladder ran out on refusals: the last line says so, not what reading the empty answer said.
    ASSERT_FALSE(rolledBack.Output.empty());
    EXPECT_EQ(rolledBack.Output.back(), "info [player] launch failed: " + refusal) << Transcript(rolledBack);
    EXPECT_FALSE(rolledBack.HasLineStartingWith("info [Game.Main]")) << Transcript(rolledBack);
    EXPECT_EQ(_server.RequestCount("/assemblies/"), packagesAfterFirst) << "a package was requested";
}

TEST_F(ReleaseSafety, ABuildThatAbortsTwiceIsReplacedByTheLastGoodOneUntilTheAnswerChanges) {
    const BuildIdentity good = Answer(Build::Good);
    const auto first = Launch("good");
    ASSERT_EQ(first.ExitStatus, 0) << Transcript(first);
    ASSERT_TRUE(first.HasLine(StartedLine(good))) << Transcript(first);

    const BuildIdentity aborting = Answer(Build::Aborting);
    ASSERT_EQ(aborting.AsmCore, good.AsmCore);
    for (const char* run : {"abort-1", "abort-2"}) {
        const auto crashed = Launch(run);
        ASSERT_EQ(crashed.ExitStatus, AbortStatus) << run << "\n" << Transcript(crashed);
        EXPECT_EQ(CountStartingWith(crashed, "error [Fallback]"), 0u) << run << "\n" << Transcript(crashed);
    }

    for (const char* run : {"fallback-1", "fallback-2"}) {
        const auto fallback = Launch(run);
        ASSERT_EQ(fallback.ExitStatus, 0) << run << "\n" << Transcript(fallback);
        EXPECT_EQ(CountStartingWith(fallback, "error [Fallback]"), 1u) << Transcript(fallback);
        EXPECT_TRUE(fallback.HasLine(FallbackLine(aborting, good))) << Transcript(fallback);
        // The last good Game.Main survived the aborting build's download in its cache file.
        EXPECT_TRUE(fallback.HasLine("info [LoadAssemblyAsync] path: " +
                                     (Sandbox() / ("Game.Main_" + good.AsmMain + ".bytes")).string()))
            << Transcript(fallback);
        EXPECT_TRUE(fallback.HasLineStartingWith("info [Game.Main] PlatformSettings: "))
            << Transcript(fallback);
        EXPECT_TRUE(fallback.HasLine(StartedLine(good))) << Transcript(fallback);
    }
    const auto reports = _server.Reports();
    const auto fallbackReports = std::count_if(reports.begin(), reports.end(), [&](const auto& report) {
        for (const auto& [name, value] : report.Query)
            if (name == "message" && value == FallbackLine(aborting, good).substr(6)) return true;
        return false;
    });
    EXPECT_EQ(fallbackReports, 2) << "one report per fallback launch";

    const BuildIdentity repacked = Answer(Build::GoodRepacked);
    ASSERT_NE(repacked.AsmMain, good.AsmMain);
    const auto recovered = Launch("recovered");
    ASSERT_EQ(recovered.ExitStatus, 0) << Transcript(recovered);
    EXPECT_EQ(CountStartingWith(recovered, "error [Fallback]"), 0u) << Transcript(recovered);
    EXPECT_TRUE(recovered.HasLine(StartedLine(repacked))) << Transcript(recovered);
}

TEST_F(ReleaseSafety, AKillBetweenTheTwoMarksIsOneFailureAndNeverMarksTheBuildBad) {
    const BuildIdentity good = Answer(Build::Good);
    ASSERT_EQ(Launch("good").ExitStatus, 0);
    const BuildIdentity next = Answer(Build::GoodRepacked);

    const auto killed = LaunchAndKillBetweenTheMarks("killed", next);
    ASSERT_EQ(killed.ExitStatus, KillStatus) << Transcript(killed);
    const auto relaunched = Launch("relaunched");

    ASSERT_EQ(relaunched.ExitStatus, 0) << Transcript(relaunched);
    EXPECT_EQ(CountStartingWith(relaunched, "error [Fallback]"), 0u) << Transcript(relaunched);
    EXPECT_FALSE(relaunched.HasLine(StartedLine(good))) << Transcript(relaunched);
    EXPECT_TRUE(relaunched.HasLine(StartedLine(next))) << Transcript(relaunched);
}

}  // namespace
