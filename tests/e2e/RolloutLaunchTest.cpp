// Staged rollouts with real player processes on the device path, against a dev server serving a
// deploy folder: the device's install id decides its cohort (0%, 100%, in and out of 50%), its
// version request stays byte for byte what it was, a rollback runs the previous build from the
// cache without a package request, and after a halt a device outside the cohort never gets the
// candidate.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "packages/ReleaseKeys.h"
#include "packages/RolloutBucket.h"
#include "tests/e2e/PlayerProcess.h"
#include "tests/e2e/WrittenRelease.h"
#include "tests/engine/TestEngine.h"
#include "tools/deploy/ChannelChanges.h"
#include "tools/launcher-devserver/DevServer.h"
#include "tools/launcher-pack/ChannelSigning.h"
#include "tools/launcher-pack/Release.h"

namespace {

using e2e_support::PlayerRun;
namespace fs = std::filesystem;

std::string Transcript(const PlayerRun& run) {
    std::string text;
    for (const std::string& line : run.Output) text += line + "\n";
    return text;
}

// A release's Game.Main digest, and whether a launch loaded exactly that package.
struct Release {
    std::string Id;
    std::string MainDigest;
};

bool Loaded(const PlayerRun& run, const Release& release) {
    const std::string package = "Game.Main_" + release.MainDigest + ".bytes";
    // The prefix stops before "url: " or "path: ", so a downloaded package and one taken from the
    // cache both count; a test that cares which one it was checks that itself.
    const bool named = std::any_of(run.Output.begin(), run.Output.end(), [&](const std::string& line) {
        return line.starts_with("info [LoadAssemblyAsync] ") && line.find(package) != std::string::npos;
    });
    // Loading the package is not enough: the game must also have started.
    return named && run.HasLineStartingWith("info [Game.Main] StartGame: ");
}

class RolloutLaunch : public testing::Test {
protected:
    // _folder is declared before _server, so its path exists when ServerOptions creates the deploy
    // folders and names the certificate file. The steps in the body depend on each other too: the
    // override needs the running server's address, and promoting needs the stable release's id.
    RolloutLaunch() : _server(ServerOptions(_folder.Path())) {
        WriteOverride("override.json");
        _stable = AddRelease(false);
        _candidate = AddRelease(true);
        // Both releases now lie in the deploy folder, but only the stable one is promoted; the
        // candidate takes part once a test starts a rollout.
        tools::deploy::Promote(Deploy(), "production", _stable.Id);
    }

    void WriteOverride(const std::string& name, const nlohmann::json& more = nlohmann::json::object()) {
        const std::string base = _server.BaseUrl();
        nlohmann::json override = {
            {"deployment", {{"platformHost", base}, {"cdnServer", base}, {"logHost", base}}},
            {"web", {{"caBundle", (_folder.Path() / "ca.pem").string()}}}};
        // The merge is by top-level member: a "rollout" in `more` is added beside the two sections
        // above, while a "web" would replace the whole section and lose caBundle.
        override.update(more);
        testing_support::WriteFile(_folder.Path() / name, override.dump());
    }

    static tools::devserver::DevServerOptions ServerOptions(const fs::path& root) {
        fs::create_directories(root / "deploy" / "channels");
        fs::create_directories(root / "deploy" / "content");
        tools::devserver::DevServerOptions options;
        options.DeployFolder = root / "deploy";
        options.TrustPemPath = root / "ca.pem";
        return options;
    }

    fs::path Deploy() const { return _folder.Path() / "deploy"; }

    // The example's modules as a new release of the deploy folder; the candidate packed with the
    // high-compression encoder, so its packages (and digests) differ from the stable's.
    Release AddRelease(bool repacked) {
        auto request = e2e_support::ExampleReleaseRequest(repacked);
        request.Deploy = Deploy();
        const auto summary = game::packages::pack::WriteRelease(request);
        // Index 1 must be Game.Main, since Loaded puts this digest into a "Game.Main_" file name.
        // Another module order in the request would make each Loaded check look for a package that
        // does not exist.
        return {summary.ReleaseId, summary.Modules[1].Digest};
    }

    // A device whose install id's bucket for the channel's rollout is inside (or outside) 50%.
    void KeepInstallId(bool insideHalf) {
        // Call this after StartRollout: the channel and its rollout are dereferenced without a
        // check. The bucket depends on the salt as well as the id, so an id picked here is only
        // known to be inside or outside for this rollout.
        const std::string salt = tools::deploy::ReadChannel(Deploy(), "production")->Rollout->Salt;
        std::string id;
        for (int n = 0; id.empty(); ++n) {
            const std::string candidate = game::packages::NewInstallId();
            // Fresh ids are drawn until one falls on the wanted side. Bucket 4999 is the last one
            // inside the half and 5000 the first one outside.
            if ((game::packages::RolloutBucket(candidate, salt) < 5000) == insideHalf) id = candidate;
        }
        // This is the sandbox Launch gives the player, so the next launch finds the id already
        // kept there.
        testing_support::WriteFile(_folder.Path() / "sandbox" / "preferences.json",
                                   nlohmann::json{{game::packages::InstallIdPreferenceKey, id}}.dump());
    }

    // All launches of a test share one sandbox, so cached packages, the install id and any kept
    // counter carry over from run to run as on one device. Only the output file is separate, which
    // is why each launch needs its own runName.
    PlayerRun Launch(const std::string& runName, const std::string& override = "override.json") {
        return e2e_support::RunPlayer(
            {"--app", LAUNCHER_APP_DIR, "--platform", "android", "--headless", "--settings-override",
             (_folder.Path() / override).string(), "--sandbox", (_folder.Path() / "sandbox").string(),
             "--virtual-step-ms", "50", "--exit-on-launch", "--frames", "3000", "--press-retry-after", "0.2"},
            _folder.Path() / (runName + ".out"));
    }

    testing_support::TemporaryFolder _folder;
    tools::devserver::DevServer _server;
    Release _stable;
    Release _candidate;
};

// InsideHalf places the device's bucket against 50% whatever Percent is; TakesCandidate is the
// outcome expected from the two together.
struct Cohort {
    const char* Name;
    const char* Percent;
    bool InsideHalf;
    bool TakesCandidate;
};

class CohortLaunch : public RolloutLaunch, public testing::WithParamInterface<Cohort> {};

TEST_P(CohortLaunch, RunsTheBuildItsBucketSaysWithTheRequestUnchanged) {
    // The baseline launch runs before the rollout starts and before KeepInstallId writes an id of
    // its own choice. The body comparison below therefore also shows that neither the rollout nor
    // the id leaves a trace in the request.
    const PlayerRun plain = Launch("plain");
    ASSERT_TRUE(Loaded(plain, _stable)) << Transcript(plain);
    const std::string plainBody = _server.VersionRequests().back().Body;

    tools::deploy::StartRollout(Deploy(), "production", _candidate.Id,
                                tools::deploy::ParsePercent(GetParam().Percent));
    KeepInstallId(GetParam().InsideHalf);
    const PlayerRun run = Launch("rollout");
    EXPECT_EQ(run.ExitStatus, 0) << Transcript(run);
    EXPECT_TRUE(Loaded(run, GetParam().TakesCandidate ? _candidate : _stable)) << Transcript(run);
    const auto request = _server.VersionRequests().back();
    EXPECT_EQ(request.Body, plainBody) << "the version request does not change";
    EXPECT_EQ(request.ContentType, "application/x-www-form-urlencoded");
    const bool logsWhatCame = std::any_of(run.Output.begin(), run.Output.end(), [](const std::string& line) {
        return line.starts_with("info [getVersion] response: ") &&
               line.find("\"rollout\":{") != std::string::npos;
    });
    EXPECT_TRUE(logsWhatCame) << "the response line is the service's answer, rollout and all";
}

// At 0% the device sits inside the half and at 100% outside it, the side that would give the
// opposite result at 50%. Those two cases can therefore pass only if the percentage itself is
// honoured.
INSTANTIATE_TEST_SUITE_P(Percentages, CohortLaunch,
                         testing::Values(Cohort{"NoneAtZero", "0", true, false},
                                         Cohort{"EveryoneAtAHundred", "100", false, true},
                                         Cohort{"InsideHalf", "50", true, true},
                                         Cohort{"OutsideHalf", "50", false, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RolloutLaunch, RollbackRunsThePreviousBuildFromTheCacheWithoutAPackageRequest) {
    // This launch puts the stable packages into the sandbox's cache; without it the launch after
    // the rollback would have to download them. No install id is chosen in this test because 100%
    // takes in every bucket.
    ASSERT_TRUE(Loaded(Launch("stable"), _stable));
    tools::deploy::StartRollout(Deploy(), "production", _candidate.Id, tools::deploy::ParsePercent("100"));
    const PlayerRun onCandidate = Launch("candidate");
    ASSERT_TRUE(Loaded(onCandidate, _candidate)) << Transcript(onCandidate);
    // Taken after both builds have been downloaded, so that a single package request during the
    // rolled-back launch changes the count.
    const auto packageRequests = _server.RequestCount("/assemblies/");

    tools::deploy::Rollback(Deploy(), "production");
    const PlayerRun rolledBack = Launch("rolled-back");
    EXPECT_TRUE(Loaded(rolledBack, _stable)) << Transcript(rolledBack);
    // A "path: " line is logged for a package read from disk, where a download logs "url: ".
    EXPECT_TRUE(rolledBack.HasLineStartingWith("info [LoadAssemblyAsync] path: ")) << Transcript(rolledBack);
    EXPECT_EQ(_server.RequestCount("/assemblies/"), packageRequests) << "a package was requested";
}

TEST_F(RolloutLaunch, AfterAHaltADeviceOutsideTheCohortNeverGetsTheCandidate) {
    tools::deploy::StartRollout(Deploy(), "production", _candidate.Id, tools::deploy::ParsePercent("50"));
    KeepInstallId(false);
    ASSERT_TRUE(Loaded(Launch("before-halt"), _stable));
    tools::deploy::HaltRollout(Deploy(), "production", "test", true);
    const PlayerRun kept = Launch("halted-keep");
    EXPECT_TRUE(Loaded(kept, _stable)) << Transcript(kept);
    // The rollout is resumed first so that the second halt, this time without keep, acts on a
    // running rollout and not on one that is already halted.
    tools::deploy::ResumeRollout(Deploy(), "production");
    tools::deploy::HaltRollout(Deploy(), "production", "test", false);
    const PlayerRun halted = Launch("halted");
    EXPECT_TRUE(Loaded(halted, _stable)) << Transcript(halted);
    // The count covers all three launches. It names the candidate's own Game.Main file because the
    // stable packages were rightly requested under the same folder.
    EXPECT_EQ(_server.RequestCount("/assemblies/asm_Game.Main_" + _candidate.MainDigest + ".bytes"), 0u);
}

TEST_F(RolloutLaunch, AHaltWithoutKeepBringsADeviceOnTheCandidateBack) {
    tools::deploy::StartRollout(Deploy(), "production", _candidate.Id, tools::deploy::ParsePercent("50"));
    KeepInstallId(true);
    // The device must really have the candidate before the halts, or the two checks after them
    // would say nothing about keeping it or taking it back.
    ASSERT_TRUE(Loaded(Launch("inside"), _candidate));
    tools::deploy::HaltRollout(Deploy(), "production", "test", true);
    EXPECT_TRUE(Loaded(Launch("kept"), _candidate)) << "halt --keep: a device that has it keeps it";
    tools::deploy::ResumeRollout(Deploy(), "production");
    tools::deploy::HaltRollout(Deploy(), "production", "test", false);
    EXPECT_TRUE(Loaded(Launch("back"), _stable));
}

TEST_F(RolloutLaunch, APinFromTheSettingsOverridesTheBucket) {
    tools::deploy::StartRollout(Deploy(), "production", _candidate.Id, tools::deploy::ParsePercent("50"));
    KeepInstallId(false);
    // The kept id is outside the half, so the bucket alone would give the stable build; the
    // candidate can only come from the pin.
    WriteOverride("qa.json", {{"rollout", {{"pin", "candidate"}}}});
    const PlayerRun qa = Launch("qa", "qa.json");
    EXPECT_TRUE(Loaded(qa, _candidate)) << Transcript(qa);
    WriteOverride("typo.json", {{"rollout", {{"pin", "candidat"}}}});
    const PlayerRun typo = Launch("typo", "typo.json");
    // A misspelt pin stops the player at start. Falling back to the bucket would leave a tester on
    // the stable build without a word.
    EXPECT_EQ(typo.ExitStatus, 2) << Transcript(typo);
    EXPECT_TRUE(typo.HasLineStartingWith("launcher: setting 'rollout' takes 'pin'")) << Transcript(typo);
}

// A signed channel: each move signs the channel's answers anew above every counter it served, so a
// device that ran the candidate (and keeps its counter) takes the stable build a rollback brings
// back, from its cache, verified.
TEST_F(RolloutLaunch, ARollbackOnASignedChannelIsVerifiedAboveTheCandidatesCounter) {
    const fs::path keyFile = _folder.Path() / "release.key";
    const auto key = game::packages::GenerateKeyFile(keyFile);
    // The player gets only the public half, through its override; the private key stays in the
    // file the signer reads. Each launch below has to name signed.json, because the default
    // override holds no key.
    WriteOverride("signed.json",
                  {{"releaseSigning", {{"publicKeys", {game::packages::PublicKeyText(key)}}}}});
    game::packages::pack::ChannelSigningArguments arguments;
    arguments.Signing.KeyFile = keyFile;
    std::ifstream settings(LAUNCHER_APP_DIR "/resources/settings.json");
    // The identifier is read from the app folder the player is launched with, so the signer and
    // the player name the same app.
    arguments.Signing.App = nlohmann::json::parse(settings).at("app").at("identifier");
    arguments.Expires = "1h";
    const auto signer = game::packages::pack::ChannelSigner(arguments);

    // The fixture has already promoted this release unsigned, so this is the channel's first
    // signed move. The rollout then signs counter 2 and the rollback counter 3, the numbers the
    // log lines are checked for.
    tools::deploy::Promote(Deploy(), "production", _stable.Id, signer);
    const PlayerRun stable = Launch("signed-stable", "signed.json");
    ASSERT_TRUE(Loaded(stable, _stable)) << Transcript(stable);
    tools::deploy::StartRollout(Deploy(), "production", _candidate.Id, tools::deploy::ParsePercent("100"),
                                signer);
    const PlayerRun candidate = Launch("signed-candidate", "signed.json");
    ASSERT_TRUE(Loaded(candidate, _candidate)) << Transcript(candidate);
    // The comma ends the number, so that a counter such as 20 does not match.
    EXPECT_TRUE(candidate.HasLineStartingWith("info [getVersion] release verified: counter 2,"))
        << Transcript(candidate);
    const auto packageRequests = _server.RequestCount("/assemblies/");

    tools::deploy::Rollback(Deploy(), "production", signer);
    const PlayerRun rolledBack = Launch("signed-rolled-back", "signed.json");
    EXPECT_TRUE(Loaded(rolledBack, _stable)) << Transcript(rolledBack);
    // The stable build comes back under a higher counter than the candidate's 2, not under the one
    // it was first signed with, which would be below what the device has kept.
    EXPECT_TRUE(rolledBack.HasLineStartingWith("info [getVersion] release verified: counter 3,"))
        << Transcript(rolledBack);
    EXPECT_EQ(_server.RequestCount("/assemblies/"), packageRequests) << "a package was requested";
}

}  // namespace
