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
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>
#include <tuple>

#include "launcher/LastGoodBuild.h"
#include "packages/ReleaseKeys.h"
#include "packages/ReleaseStatement.h"
#include "tests/e2e/ExampleBuilds.h"
#include "tests/e2e/PlayerProcess.h"
#include "tests/e2e/WrittenRelease.h"
#include "tests/engine/ServerOverride.h"
#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/DevServer.h"
#include "tools/launcher-pack/Release.h"

namespace {

using e2e_support::PlayerRun;
using game::launcher::BuildIdentity;
namespace fs = std::filesystem;

// ExitStatus reports a process ended by a signal as 128 plus the signal number, the shell's
// convention. On Linux SIGABRT is 6 and SIGKILL is 9, so an aborting build gives 134 and a killed
// launch 137.
constexpr int AbortStatus = 128 + SIGABRT;
constexpr int KillStatus = 128 + SIGKILL;

using Build = e2e_support::ExampleBuild;
const fs::path Images = LAUNCHER_IMAGES_DIR;

// Joins the run's lines into one text, mostly to explain a failed expectation. The packer test
// also searches it for a reason, so a change to the line format can change what matches there.
std::string Transcript(const PlayerRun& run) {
    std::string text;
    for (const std::string& line : run.Output) text += line + "\n";
    return text;
}

// A file that cannot be opened gives an empty string, because a stream iterator over an unopened
// file equals the end iterator at once. A comparison of two results therefore cannot tell a
// missing file from an empty one.
std::string FileText(const fs::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// HasLineStartingWith tells only whether a line is there. The tests that need "exactly one
// fallback" or "none at all" count the lines instead, so a message logged twice also fails them.
std::size_t CountStartingWith(const PlayerRun& run, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::count_if(run.Output.begin(), run.Output.end(),
                      [&](const std::string& line) { return line.starts_with(prefix); }));
}

// One simulated device and its version service. The temporary folder holds the served release, the
// override files, the captured outputs and the sandbox. Each launch is a new process on the same
// sandbox, so preferences and cached packages carry over from one launch to the next within a
// test, and the order of Answer and Launch calls is part of what is tested.
class ReleaseSafety : public testing::Test {
protected:
    // The server is built from the folder's path, and the overrides need the server's base URL, so
    // the folder, the server and then the files must come in this order.
    ReleaseSafety() : _server(e2e_support::WrittenReleaseServer(_folder.Path())) {
        WriteOverride("override.json", 20);
        // Long enough that a killed launch is always between its two marks.
        WriteOverride("override-slow.json", 1000000);
    }

    void WriteOverride(const std::string& name, std::uint64_t startedAfterFrames,
                       const nlohmann::json& more = nlohmann::json::object()) {
        // Two failures in a row mark a build bad. FallbackLine spells out the same 2, and the
        // tests launch an aborting build exactly twice, so a change here has to be made there too.
        nlohmann::json fallback = {
            {"lastGoodFallback",
             {{"enabled", true}, {"failuresToMarkBad", 2}, {"startedAfterFrames", startedAfterFrames}}}};
        // update replaces whole top-level members and does not merge below them. An override that
        // passes its own "lastGoodFallback" in `more` would lose the enabled flag and both limits
        // set above.
        fallback.update(more);
        testing_support::WriteServerOverride(_folder.Path(), _server.BaseUrl(), {}, fallback, name);
    }

    // Packs `build` into the served release (older packages stay) and makes it the answer.
    BuildIdentity Answer(Build build, const game::packages::pack::SigningRequest& signing = {},
                         const game::packages::pack::AnswerFields& fields = {}) {
        // All builds go into one folder, so a signed release is checked against the counter of the
        // one packed before it unless the request sets PreviousCounter. The returned identity is
        // what later log lines and records are compared with.
        return e2e_support::PackExampleBuild(_folder.Path() / "release", build, signing, fields);
    }

    // Holds what every launch shares, above all the one sandbox. It leaves out --exit-on-launch
    // and the frame limit, so a player started with these arguments alone keeps running until it
    // is killed.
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
        // The player leaves by itself once the launch succeeds, and the frame limit ends a launch
        // that never does. Without them RunPlayer could wait on a player that has no reason to
        // exit.
        arguments.insert(arguments.end(),
                         {"--exit-on-launch", "--frames", "3000", "--press-retry-after", "0.2"});
        // The output file is named after the run. Tests that launch in a loop under one name reuse
        // the file, so the returned PlayerRun, not the file, is what they examine.
        return e2e_support::RunPlayer(arguments, _folder.Path() / (runName + ".out"));
    }

    // A launch killed with SIGKILL once its build is marked starting, before it can count as started.
    PlayerRun LaunchAndKillBetweenTheMarks(const std::string& runName, const BuildIdentity& build) {
        const auto output = _folder.Path() / (runName + ".out");
        // The slow override asks for 1000000 frames before a build counts as started, so the
        // starting mark stays in the record however late the poll below notices it.
        const pid_t pid = e2e_support::StartPlayer(Arguments("override-slow.json"), output);
        bool starting = false;
        for (int poll = 0; poll < 1200 && !starting; ++poll) {  // at most a minute
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // The player may be writing the file at this moment. StartingBuild answers nullopt for
            // text that does not parse, so a half-written file only costs another poll. Comparing
            // the whole identity keeps a mark left for a different build from ending the wait.
            starting = StartingBuild() == build;
        }
        ::kill(pid, SIGKILL);
        // The kill is sent even when the poll ran out, since this player has no frame limit and
        // the wait would otherwise not return. Waiting first also makes the transcript below
        // complete.
        auto run = e2e_support::WaitForPlayer(pid, output);
        // An ASSERT macro returns without a value and cannot be used in a function that returns
        // one, so this is an EXPECT and the caller still gets the run.
        EXPECT_TRUE(starting) << "the launch never marked its build starting\n" << Transcript(run);
        return run;
    }

    // The build the device's record holds as starting, read as the player left the file.
    std::optional<BuildIdentity> StartingBuild() const {
        std::ifstream file(Sandbox() / "preferences.json");
        // With exceptions turned off, a missing, empty or half-written file parses to a discarded
        // value, which is not an object, and the function answers nullopt instead of throwing in
        // the middle of a poll.
        const auto preferences = nlohmann::json::parse(file, nullptr, false);
        if (!preferences.is_object() || !preferences.contains(game::launcher::LastGoodBuild::PreferenceKey))
            return std::nullopt;
        // The record is kept as a string that itself holds JSON, so it takes a second parse.
        // PlantRecord writes it back in the same form.
        const auto record = nlohmann::json::parse(
            preferences[game::launcher::LastGoodBuild::PreferenceKey].get<std::string>(), nullptr, false);
        // "starting" may be null, as in the records PlantRecord writes, and that means no build is
        // between its two marks.
        if (!record.is_object() || !record.contains("starting") || !record["starting"].is_object())
            return std::nullopt;
        const auto& starting = record["starting"];
        return BuildIdentity{starting.value("asmCore", ""), starting.value("asmMain", ""),
                             starting.value("asmMetas", "")};
    }

    // A good build (url good.example) starts, then the answer's aborting one (url aborting.example)
    // fails twice; the next launch falls back and must hand the game the good build's members.
    struct FallbackRuns {
        // The order of these fields matters: FallBackFromAborting fills them by position, and a
        // test unpacks them by position as good, aborting, fallback. Swapping the two identities
        // would still compile.
        BuildIdentity Good;
        BuildIdentity Aborting;
        PlayerRun Fallback;
    };
    FallbackRuns FallBackFromAborting(const std::string& override,
                                      const game::packages::pack::SigningRequest& good,
                                      const game::packages::pack::SigningRequest& aborting) {
        game::packages::pack::AnswerFields fields;
        fields.Url = "https://good.example";
        // The good build is packed while `fields` still carries its own url. The same struct is
        // changed below for the aborting build, so the two answers differ in url and the final
        // check can tell whose members the game received.
        FallbackRuns runs{Answer(Build::Good, good, fields), {}, {}};
        // This launch has to reach the started mark, since it is what records a build to fall back
        // to.
        EXPECT_EQ(Launch("good", override).ExitStatus, 0);
        fields.Url = "https://aborting.example";
        runs.Aborting = Answer(Build::Aborting, aborting, fields);
        // Two aborts reach the limit of 2 written by WriteOverride. The launches themselves still
        // run the aborting build; the launch after them is the first that can fall back.
        for (const char* run : {"abort-1", "abort-2"})
            EXPECT_EQ(Launch(run, override).ExitStatus, AbortStatus) << run;
        runs.Fallback = Launch("fallback", override);
        const PlayerRun& fallback = runs.Fallback;
        EXPECT_EQ(fallback.ExitStatus, 0) << Transcript(fallback);
        EXPECT_TRUE(fallback.HasLine(FallbackLine(runs.Aborting, runs.Good))) << Transcript(fallback);
        EXPECT_TRUE(std::any_of(fallback.Output.begin(), fallback.Output.end(), [](const std::string& line) {
            return line.starts_with("info [Game.Main] PlatformSettings: ") &&
                   line.find(" Url=https://good.example ") != std::string::npos;
        })) << Transcript(fallback);
        return runs;
    }

    fs::path Sandbox() const { return _folder.Path() / "sandbox"; }
    // Tests overwrite this file between launches to change what the version service answers,
    // without packing anything.
    fs::path ServedAnswer() const { return _folder.Path() / "release" / "version.json"; }

    // The device's preferences as the player left them, and written back as a same-user process may.
    nlohmann::json Preferences() const {
        // Unlike StartingBuild, this throws on a missing or broken file. It is meant for the time
        // between launches, when no player is writing.
        std::ifstream file(Sandbox() / "preferences.json");
        return nlohmann::json::parse(file);
    }
    void WritePreferences(const nlohmann::json& preferences) const {
        testing_support::WriteFile(Sandbox() / "preferences.json", preferences.dump());
    }
    nlohmann::json LastGoodRecord() const {
        return nlohmann::json::parse(
            Preferences().at(game::launcher::LastGoodBuild::PreferenceKey).get<std::string>());
    }
    // Reads the preferences, changes one entry and writes everything back, so the device's
    // accepted release counters survive the planting. No player may be running, or one side's
    // write would be lost.
    void PlantRecord(const nlohmann::json& record) const {
        auto preferences = Preferences();
        preferences[game::launcher::LastGoodBuild::PreferenceKey] = record.dump();
        WritePreferences(preferences);
    }

    std::string StartedLine(const BuildIdentity& build) const {
        return "info [LastGoodBuild] started: " + build.Describe();
    }

    // The text must equal the player's log line to the letter, because HasLine compares whole
    // lines. The test of the reports also cuts off the leading "error ", so that prefix has to
    // stay six characters long.
    std::string FallbackLine(const BuildIdentity& bad, const BuildIdentity& good) const {
        return "error [Fallback] the answer's build (" + bad.Describe() +
               ") failed to start on 2 launches in a row; launching the last build that started (" +
               good.Describe() + ")";
    }

    // Members are built in the order they are declared and destroyed in reverse, so the folder
    // exists before the server that serves from it and outlives it.
    testing_support::TemporaryFolder _folder;
    tools::devserver::DevServer _server;
};

// Read from the app's own settings, so the statement names the app that the player really runs. A
// missing file or member throws and fails the test early.
std::string AppIdentifier() {
    std::ifstream file(LAUNCHER_APP_DIR "/resources/settings.json");
    return nlohmann::json::parse(file).at("app").at("identifier").get<std::string>();
}

// The release signed by a key the app pins (override-signed.json, fallback on as in override.json).
class SignedReleaseSafety : public ReleaseSafety {
protected:
    // The key pair already exists when this body runs, because member initialisers come before it.
    // The override then pins the public half, which turns signature checks on for launches that
    // use this file; "override.json" stays without them.
    SignedReleaseSafety() {
        WriteOverride("override-signed.json", 20,
                      {{"releaseSigning", {{"publicKeys", {game::packages::PublicKeyText(_key)}}}}});
    }

    // The floor is the lowest counter a fallback may have under this release. Signing(4, 3) still
    // lets a build signed with counter 3 run as the fallback, while Signing(5, 4) rules it out,
    // since 3 is below 4.
    game::packages::pack::SigningRequest Signing(std::uint64_t counter,
                                                 std::uint64_t fallbackFloor = 0) const {
        game::packages::pack::SigningRequest signing;
        signing.KeyFile = _keyFile;
        signing.Counter = counter;
        signing.FallbackFloor = fallbackFloor;
        signing.ValidFor = std::chrono::hours(1);
        signing.App = AppIdentifier();
        return signing;
    }

    // What the version service answers now, re-signed: `edit` changes the statement's JSON text.
    void ServeEditedStatement(const std::function<void(std::string& statement)>& edit) const {
        auto answer = nlohmann::json::parse(ReadAnswer());
        std::string statement = answer.at(game::packages::StatementMember);
        // The edit works on the text and not on parsed JSON, because a repeated member or a
        // trailing NUL would not survive being parsed and written again.
        edit(statement);
        // Signs exactly the edited bytes, so the signature holds and a refusal must come from how
        // the statement is read. The same string must then go into the answer unchanged.
        const auto signature = game::packages::SignWithKeyFile(
            _keyFile, std::span(reinterpret_cast<const std::uint8_t*>(statement.data()), statement.size()));
        answer[game::packages::StatementMember] = statement;
        answer[game::packages::SignatureMember] = game::packages::EncodeBase64(signature);
        testing_support::WriteFile(ServedAnswer(), answer.dump());
    }

    std::string ReadAnswer() const { return FileText(ServedAnswer()); }

    PlayerRun LaunchSigned(const std::string& runName) { return Launch(runName, "override-signed.json"); }

    // `why` has to be the complete reason, since the log line is compared whole. The server's
    // request count runs on through the test, so a test that has already launched a release passes
    // the count it had before, and the others pass 0.
    void ExpectRefused(const PlayerRun& run, const std::string& why, std::size_t packageRequestsBefore) {
        EXPECT_NE(run.ExitStatus, 0) << Transcript(run);
        EXPECT_TRUE(run.HasLine("error [getVersion] release refused: " + why)) << Transcript(run);
        EXPECT_FALSE(run.HasLineStartingWith("info [Game.Main]")) << Transcript(run);
        EXPECT_EQ(_server.RequestCount("/assemblies/"), packageRequestsBefore) << "a package was requested";
    }

    // The file path must be declared before the key, because generating the key uses it.
    fs::path _keyFile = _folder.Path() / "release.key";
    game::packages::PublicKey _key = game::packages::GenerateKeyFile(_keyFile);
};

TEST_F(SignedReleaseSafety, ASignedReleaseLaunchesAndAnAnswerRolledBackToALowerCounterIsRefused) {
    Answer(Build::GoodRepacked, Signing(2));
    // Kept before the next Answer overwrites version.json. It is a complete and correctly signed
    // answer, so only its counter can be the reason for refusing it later.
    const std::string older = ReadAnswer();
    Answer(Build::Good, Signing(3));

    const auto signedRun = LaunchSigned("signed");

    ASSERT_EQ(signedRun.ExitStatus, 0) << Transcript(signedRun);
    EXPECT_TRUE(signedRun.HasLineStartingWith("info [getVersion] release verified: counter 3, key " +
                                              game::packages::KeyId(_key) + ", expires "))
        << Transcript(signedRun);
    EXPECT_TRUE(signedRun.HasLineStartingWith("info [Game.Main] StartGame: ")) << Transcript(signedRun);
    // The first launch had to fetch packages, so the refused one is held to this count and not to
    // zero.
    const auto packagesAfterFirst = _server.RequestCount("/assemblies/");

    testing_support::WriteFile(ServedAnswer(), older);
    const auto rolledBack = LaunchSigned("rolled-back");

    ExpectRefused(rolledBack, "the release counter 2 is below 3, the highest this device accepted",
                  packagesAfterFirst);
    // The ladder ran out on refusals: the last line says so, not what reading the empty answer said.
    ASSERT_FALSE(rolledBack.Output.empty());
    EXPECT_EQ(rolledBack.Output.back(),
              "info [player] launch failed: [getVersion] release refused: the release "
              "counter 2 is below 3, the highest this device accepted")
        << Transcript(rolledBack);
}

// Whoever can change the version answer cannot change a member beside the statement: the game is
// handed the signed members or nothing.
TEST_F(SignedReleaseSafety, AMemberChangedBesideTheStatementIsRefusedAndTheGameGetsTheSignedOnes) {
    game::packages::pack::AnswerFields fields;
    fields.Url = "https://game.example";
    fields.Wss = "wss://game.example/ws";
    Answer(Build::Good, Signing(3), fields);
    const std::string signedAnswer = ReadAnswer();
    // The members cover two cases: one the answer already has and whose value now differs from the
    // signed one, and one it lacks and that is now added. Each has its own refusal text.
    const std::pair<const char*, nlohmann::json> rewrites[] = {{"url", "https://attacker.example"},
                                                               {"wss", "wss://attacker.example/ws"},
                                                               {"isAuditing", 1},
                                                               {"resVersion", 999},
                                                               {"rollout", {{"percent", 100}}}};
    for (const auto& [member, value] : rewrites) {
        auto answer = nlohmann::json::parse(signedAnswer);
        // Has to be worked out before the assignment below, since operator[] inserts the member
        // and contains would then be true every time.
        const bool added = !answer.contains(member);
        answer[member] = value;
        testing_support::WriteFile(ServedAnswer(), answer.dump());
        const auto run = LaunchSigned(std::string("rewritten-") + member);
        // Nothing has launched successfully so far in this test, so the package count has to stay
        // 0 through the whole loop.
        ExpectRefused(run,
                      std::string("the answer's '") + member +
                          (added ? "' is not in the signed release statement"
                                 : "' is not the one the release "
                                   "statement signs"),
                      0);
    }

    // Leaving members out beside the statement is allowed. The url and wss the game prints below
    // can then only have come from the statement, and the launch also has to find asmMain there.
    auto stripped = nlohmann::json::parse(signedAnswer);
    for (const char* member : {"url", "wss", "asmMain"}) stripped.erase(member);
    testing_support::WriteFile(ServedAnswer(), stripped.dump());
    const auto run = LaunchSigned("members-only-signed");
    ASSERT_EQ(run.ExitStatus, 0) << Transcript(run);
    EXPECT_TRUE(run.HasLineStartingWith("info [Game.Main] PlatformSettings: "));
    EXPECT_TRUE(std::any_of(run.Output.begin(), run.Output.end(), [](const std::string& line) {
        return line.find(" Url=https://game.example Wss=wss://game.example/ws") != std::string::npos;
    })) << Transcript(run);
}

// A testers' release served to a production device is refused, and cannot lock it out of the
// production release of a lower counter.
TEST_F(SignedReleaseSafety, AReleaseForAnotherChannelOrAppVersionIsRefusedAndLocksNoOneOut) {
    auto testers = Signing(8);
    testers.Channel.IsPre = "1";
    Answer(Build::GoodRepacked, testers);
    const auto testersRun = LaunchSigned("testers");
    ExpectRefused(
        testersRun,
        "the release statement is for every build type, isPre 1, this device asks for build type 2, isPre 0",
        0);

    auto otherApp = Signing(9);
    // A lower bound with an empty upper bound is an open range, shown as "99.0.." in the refusal.
    otherApp.AppVersions = {"99.0", ""};
    Answer(Build::GoodRepacked, otherApp);
    const auto otherAppRun = LaunchSigned("other-app-version");
    // ExpectRefused needs the whole line, but this one ends with the app's own version, so the
    // test checks its start instead.
    EXPECT_NE(otherAppRun.ExitStatus, 0) << Transcript(otherAppRun);
    EXPECT_TRUE(otherAppRun.HasLineStartingWith(
        "error [getVersion] release refused: the release statement serves app versions 99.0.., this app is "))
        << Transcript(otherAppRun);

    // The counter 7 is below both 8 and 9, which this device was offered and refused. It is
    // accepted because a refused release leaves no counter behind on the device.
    auto production = Signing(7);
    production.PreviousCounter = 0;  // the folder's counter is the other channels'
    Answer(Build::Good, production);
    const auto productionRun = LaunchSigned("production");
    ASSERT_EQ(productionRun.ExitStatus, 0) << Transcript(productionRun);
    EXPECT_TRUE(productionRun.HasLineStartingWith("info [getVersion] release verified: counter 7"));
    // The key ends in the build type and isPre this device asks for, 2 and 0 as in the refusal
    // above. An absent key reads as "" and fails the comparison without throwing.
    EXPECT_EQ(Preferences().value("ReleaseCounter.2.0", ""), "7");
}

// Statements a lax reader took: a counter no device can pass, a member twice, a trailing NUL; and
// the last date a statement can name, which must compare as the future it is.
TEST_F(SignedReleaseSafety, AStatementIsReadStrictlyAndEveryDateUpToTheLastCompares) {
    Answer(Build::Good, Signing(3));
    const std::pair<std::function<void(std::string&)>, const char*> statements[] = {
        {[](std::string& s) {
             // The searched text `"counter":` is 10 characters long, so `at` is the first digit,
             // and the replacement runs up to the next comma. The new value is 2^64 - 1, which
             // fits an unsigned 64-bit integer but lies far above the allowed 2^53 - 1.
             const auto at = s.find("\"counter\":") + 10;
             s.replace(at, s.find(',', at) - at, "18446744073709551615");
         },
         "the release statement is malformed: the statement's 'counter' is not a whole number from 0 to "
         "9007199254740991"},
        {[](std::string& s) { s.insert(1, R"("counter":99999,)"); },
         "the release statement is malformed: the statement names 'counter' more than once"},
        {[](std::string& s) { s.insert(1, R"("\u0063ounter":99999,)"); },
         "the release statement is malformed: the statement names 'counter' more than once"},
        {[](std::string& s) { s.push_back('\0'); },
         "the release statement is malformed: the statement holds a NUL byte"},
    };
    // Every case is packed with its own higher counter, 4 to 7, so that none can be refused as a
    // rollback. The release with the farthest expiry then takes 8.
    std::uint64_t counter = 3;
    for (const auto& [edit, why] : statements) {
        auto signing = Signing(++counter);
        signing.PreviousCounter = counter - 1;  // the folder's last answer is the damaged one
        Answer(Build::Good, signing);
        ServeEditedStatement(edit);
        ExpectRefused(LaunchSigned("strict"), why, 0);
    }

    auto farthest = Signing(++counter);
    farthest.PreviousCounter = counter - 1;
    farthest.LongExpiry = true;
    // Aims five minutes before the last time a statement can name, so the seconds that pass until
    // packing reads the clock do not push the expiry beyond it. The expected prefix "23:5" accepts
    // any minute from 23:50 to 23:59.
    farthest.ValidFor = game::packages::LatestUtcTime() -
                        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) -
                        std::chrono::minutes(5);
    Answer(Build::Good, farthest);
    const auto run = LaunchSigned("farthest-expiry");
    ASSERT_EQ(run.ExitStatus, 0) << Transcript(run);
    EXPECT_TRUE(run.HasLineStartingWith("info [getVersion] release verified: counter " +
                                        std::to_string(counter) + ", key " + game::packages::KeyId(_key) +
                                        ", expires 9999-12-31T23:5"))
        << Transcript(run);
}

// The player's defaults linger fewer frames than a build needs to count as started: under
// --exit-on-launch it waits for started, so a fallback tried from the player has a build to return to.
TEST_F(ReleaseSafety, ExitOnLaunchWaitsUntilTheBuildCountsAsStarted) {
    // Takes the limit from a default FallbackSettings and not from a fixed number, so the test
    // follows the default when it changes.
    WriteOverride("override-default-frames.json", game::launcher::FallbackSettings{}.StartedAfterFrames);
    const BuildIdentity good = Answer(Build::Good);

    const auto run = Launch("default-frames", "override-default-frames.json");

    ASSERT_EQ(run.ExitStatus, 0) << Transcript(run);
    EXPECT_TRUE(run.HasLine(StartedLine(good))) << Transcript(run);
    // The log line alone is not enough: a mark left in the record would be there for the next
    // launch to find, so the record itself is read as well.
    EXPECT_EQ(StartingBuild(), std::nullopt) << "the build was left marked starting";
}

TEST_F(ReleaseSafety, ABuildThatAbortsTwiceIsReplacedByTheLastGoodOneUntilTheAnswerChanges) {
    const BuildIdentity good = Answer(Build::Good);
    const auto first = Launch("good");
    ASSERT_EQ(first.ExitStatus, 0) << Transcript(first);
    ASSERT_TRUE(first.HasLine(StartedLine(good))) << Transcript(first);

    const BuildIdentity aborting = Answer(Build::Aborting);
    // The aborting build shares Game.Core with the good one and differs in Game.Main, so the
    // fallback has to find an older Game.Main beside the newer download.
    ASSERT_EQ(aborting.AsmCore, good.AsmCore);
    for (const char* run : {"abort-1", "abort-2"}) {
        const auto crashed = Launch(run);
        ASSERT_EQ(crashed.ExitStatus, AbortStatus) << run << "\n" << Transcript(crashed);
        // Neither of these launches may fall back: the first starts with no failure recorded and
        // the second with one, which is still below 2.
        EXPECT_EQ(CountStartingWith(crashed, "error [Fallback]"), 0u) << run << "\n" << Transcript(crashed);
    }

    // The second round shows that a successful fallback does not clear the failures of the build
    // the answer still names. Otherwise the next launch would run the aborting build again.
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
        // The reported message is the log line without its level, hence substr(6), which drops
        // "error " from the expected text. A report counts once, at its first matching query
        // member.
        for (const auto& [name, value] : report.Query)
            if (name == "message" && value == FallbackLine(aborting, good).substr(6)) return true;
        return false;
    });
    EXPECT_EQ(fallbackReports, 2) << "one report per fallback launch";

    const BuildIdentity repacked = Answer(Build::GoodRepacked);
    // The repacked build must have another identity, or the failures and the started record could
    // not be told apart from those of the earlier builds.
    ASSERT_NE(repacked.AsmMain, good.AsmMain);
    const auto recovered = Launch("recovered");
    ASSERT_EQ(recovered.ExitStatus, 0) << Transcript(recovered);
    EXPECT_EQ(CountStartingWith(recovered, "error [Fallback]"), 0u) << Transcript(recovered);
    EXPECT_TRUE(recovered.HasLine(StartedLine(repacked))) << Transcript(recovered);
}

TEST_F(ReleaseSafety, AKillBetweenTheTwoMarksIsOneFailureAndNeverMarksTheBuildBad) {
    // A started build is recorded first, so that a fallback would be possible. Without it, the
    // absence of a fallback line below would prove nothing.
    const BuildIdentity good = Answer(Build::Good);
    ASSERT_EQ(Launch("good").ExitStatus, 0);
    const BuildIdentity next = Answer(Build::GoodRepacked);

    const auto killed = LaunchAndKillBetweenTheMarks("killed", next);
    ASSERT_EQ(killed.ExitStatus, KillStatus) << Transcript(killed);
    // Launches with the ordinary limit of 20 frames, not the slow override, so the same build can
    // now reach its started mark. With one failure against a limit of 2, it is simply tried again.
    const auto relaunched = Launch("relaunched");

    ASSERT_EQ(relaunched.ExitStatus, 0) << Transcript(relaunched);
    EXPECT_EQ(CountStartingWith(relaunched, "error [Fallback]"), 0u) << Transcript(relaunched);
    EXPECT_FALSE(relaunched.HasLine(StartedLine(good))) << Transcript(relaunched);
    EXPECT_TRUE(relaunched.HasLine(StartedLine(next))) << Transcript(relaunched);
}

// A same-user process plants a record naming an older build as started and the answer's as failed
// twice: with signing on, the older build runs only under its own statement, checked again, and
// not below the current release's fallback floor.
TEST_F(SignedReleaseSafety, APlantedRecordRunsNoBuildWithoutItsOwnValidStatement) {
    game::packages::pack::AnswerFields oldFields;
    oldFields.Url = "https://old.example";
    const BuildIdentity old = Answer(Build::Good, Signing(3), oldFields);
    ASSERT_EQ(LaunchSigned("old").ExitStatus, 0);
    // The record is taken from what the player wrote itself, so the planted variants differ from a
    // real one only in the change each case makes.
    const nlohmann::json oldRecord = LastGoodRecord().at("started");
    ASSERT_FALSE(oldRecord.at("release").at("statement").get<std::string>().empty()) << oldRecord.dump();
    game::packages::pack::AnswerFields currentFields;
    currentFields.Url = "https://current.example";
    // The floor of 4 lies above the old release's counter 3, which is what rules out even the
    // unaltered old record in the last case.
    const BuildIdentity current = Answer(Build::GoodRepacked, Signing(5, 4), currentFields);
    ASSERT_EQ(LaunchSigned("current").ExitStatus, 0);

    // Builds a record in which the current build already has its two failures, so the player looks
    // for a fallback on the next launch, and `started` is the build it finds there.
    const auto plant = [&](const nlohmann::json& started) {
        nlohmann::json failing = {
            {"asmCore", current.AsmCore}, {"asmMain", current.AsmMain}, {"asmMetas", current.AsmMetas}};
        PlantRecord({{"started", started},
                     {"starting", nullptr},
                     {"failures", {{{"build", failing}, {"count", 2}}}}});
    };
    auto unsignedRecord = oldRecord;
    unsignedRecord.erase("release");
    auto forgedAnswer = oldRecord;
    forgedAnswer["release"]["answer"] = nlohmann::json::parse(ReadAnswer()).dump();
    // The release kept in this record is still the old build's, while the record now names the
    // current Game.Main, so the statement and the build no longer agree.
    auto otherBuild = oldRecord;
    otherBuild["asmMain"] = current.AsmMain;
    const std::pair<nlohmann::json, std::string> planted[] = {
        {unsignedRecord, "its record keeps no signed release statement"},
        {otherBuild, "its record names "},
        {oldRecord, "its release counter 3 is below 4, the fallback floor of the current release"},
    };
    for (const auto& [started, why] : planted) {
        // Planted again before every launch, because the current build starts each time and the
        // player then updates the record.
        plant(started);
        const auto run = LaunchSigned("planted");
        // When the recorded build may not run, the player runs the answer's own build in spite of
        // its two failures, and does not end the launch.
        ASSERT_EQ(run.ExitStatus, 0) << Transcript(run);
        EXPECT_EQ(CountStartingWith(run, "warning [Fallback] the last build that started"), 1u)
            << Transcript(run);
        // The identity is built from the planted record and not from the old build, since one of
        // the cases changes asmMain and the warning names what the record says.
        EXPECT_TRUE(
            run.HasLineStartingWith("warning [Fallback] the last build that started (" +
                                    BuildIdentity{started.value("asmCore", ""), started.value("asmMain", ""),
                                                  started.value("asmMetas", "")}
                                        .Describe() +
                                    ") may not run: " + why))
            << Transcript(run);
        EXPECT_EQ(CountStartingWith(run, "error [Fallback]"), 0u) << Transcript(run);
        EXPECT_TRUE(run.HasLine(StartedLine(current))) << Transcript(run);
    }
    (void)old;
}

// After a fallback the game is handed the members of the build that runs, never the bad
// answer's: from the fallback's own verified statement, or, unsigned, the answer recorded with it.
TEST_F(SignedReleaseSafety, AFallbackRunsAndPublishesItsOwnSignedRelease) {
    // The aborting release carries counter 4 with a floor of 3, so the good build's counter 3 is
    // exactly on the floor and may still run.
    const auto [good, aborting, fallback] =
        FallBackFromAborting("override-signed.json", Signing(3), Signing(4, 3));

    EXPECT_TRUE(fallback.HasLine(StartedLine(good))) << Transcript(fallback);
}

TEST_F(ReleaseSafety, AnUnsignedFallbackPublishesTheAnswerRecordedWithIt) {
    // Empty signing requests leave the releases unsigned, and "override.json" pins no key. All the
    // checks of this case, the published url among them, are made inside the helper.
    FallBackFromAborting("override.json", {}, {});
}

// The typos that once signed a release every device refused, as a release engineer types them:
// each is refused with its reason, a malformed value as a usage error, and nothing is written.
TEST_F(SignedReleaseSafety, ThePackerRefusesCountersAndExpiriesThatWouldLockTheFleetOut) {
    // A folder of its own, apart from the served release, so the counters checked here start with
    // the first pack below.
    const fs::path release = _folder.Path() / "cli-release";
    const std::vector<std::string> common = {
        "release",
        "--module",
        "Game.Core=" + (Images / "Game.Core.so").string() + ":" + (Images / "Game.Core.debug").string(),
        "--module",
        "Game.Main=" + (Images / "Game.Main.so").string() + ":" + (Images / "Game.Main.debug").string(),
        "--metadata",
        LAUNCHER_APP_DIR "/data/metadata.bytes",
        "--host",
        LAUNCHER_PLAYER,
        "-o",
        release.string(),
        "--sign",
        _keyFile.string(),
        "--app",
        AppIdentifier()};
    const auto pack = [&](const std::string& name, const std::vector<std::string>& more) {
        auto arguments = common;
        arguments.insert(arguments.end(), more.begin(), more.end());
        return e2e_support::RunProgram(LAUNCHER_PACK, arguments, _folder.Path() / ("pack-" + name + ".out"));
    };
    ASSERT_EQ(pack("first", {"--counter", "10", "--expires", "30d"}).ExitStatus, 0);
    // The answer written with counter 10 is both the state the refused commands are measured
    // against and the text that must remain unchanged after each of them.
    const std::string answer = FileText(release / "version.json");

    // The exit status separates two kinds of refusal: 2 for a value that cannot be read as a
    // counter or duration, 1 for one that is well formed but not acceptable. For example, 1011 is
    // a valid counter, but it jumps 1001 over 10. Since a refused command writes nothing, each
    // case is judged against counter 10.
    const std::tuple<const char*, std::vector<std::string>, int, const char*> typos[] = {
        {"negative", {"--counter", "-1", "--expires", "30d"}, 2, "a counter is a whole number from 0 to"},
        {"2^64", {"--counter", "18446744073709551616", "--expires", "30d"}, 2, "a counter is a whole number"},
        {"not above", {"--counter", "10", "--expires", "30d"}, 1, "the counter 10 is not above 10"},
        {"jump", {"--counter", "1011", "--expires", "30d"}, 1, "the counter 1011 jumps 1001 over 10"},
        {"unit", {"--counter", "11", "--expires", "30x"}, 2, "a duration is a positive whole number"},
        {"negative expiry",
         {"--counter", "11", "--expires", "-3d"},
         2,
         "a duration is a positive whole number"},
        {"far expiry", {"--counter", "11", "--expires", "100000d"}, 1, "--expires is 100000 days ahead"},
        {"floor",
         {"--counter", "11", "--expires", "30d", "--fallback-floor", "12"},
         1,
         "the fallback floor 12"},
    };
    for (const auto& [name, more, exit, why] : typos) {
        const auto run = pack(name, more);
        EXPECT_EQ(run.ExitStatus, exit) << name << "\n" << Transcript(run);
        EXPECT_THAT(Transcript(run), testing::HasSubstr(why)) << name;
        EXPECT_EQ(FileText(release / "version.json"), answer) << name << ": the answer changed";
    }
    // The flags lift the two limits the cases above ran into: 5000 jumps 4990 over 10, and 400
    // days is a long expiry. The same command line shape then succeeds, so the limits can be
    // passed on purpose.
    const auto forced =
        pack("forced", {"--counter", "5000", "--force-counter", "--expires", "400d", "--long-expiry"});
    EXPECT_EQ(forced.ExitStatus, 0) << Transcript(forced);
}

}  // namespace
