// The player checks the app's settings and its override when it starts, before any request: the
// mistakes a game team makes are reported by the process with what and where, and an override
// changes just the members it names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "tests/e2e/PlayerProcess.h"
#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/DevServer.h"

namespace {

using e2e_support::PlayerRun;
using testing::HasSubstr;

std::string Transcript(const PlayerRun& run) {
    std::string text;
    for (const std::string& line : run.Output) text += line + "\n";
    return text;
}

nlohmann::json ReadJson(const std::filesystem::path& path) {
    // A missing or malformed file throws, so a broken example app fails in the fixture and is not
    // mistaken for a mistake the player reported.
    return nlohmann::json::parse(std::ifstream(path));
}

// A copy of the example app whose settings point every host at a dev server serving the example
// release, and trust its authority.
class SettingsCheck : public testing::Test {
protected:
    // _folder is declared first, so the server can be told to write its certificate there before
    // the body runs.
    SettingsCheck() : _server(ServerOptions(_folder.Path())) {
        // The tests rewrite settings.json, so each works on its own copy and leaves the app folder
        // that other tests launch untouched.
        std::filesystem::copy(LAUNCHER_APP_DIR, App(), std::filesystem::copy_options::recursive);
        Settings() = ReadJson(SettingsPath());
        const std::string base = _server.BaseUrl();
        // The whole section is replaced, so these three hosts are all it holds: a test that erases
        // one leaves it missing, with no value from the example app behind it.
        Settings()["deployment"] = {{"platformHost", base}, {"cdnServer", base}, {"logHost", base}};
        Settings()["web"] = {{"caBundle", (_folder.Path() / "ca.pem").string()}};
    }

    static tools::devserver::DevServerOptions ServerOptions(const std::filesystem::path& root) {
        tools::devserver::DevServerOptions options;
        options.ReleaseFolder = LAUNCHER_RELEASE_DIR;
        options.TrustPemPath = root / "ca.pem";
        return options;
    }

    std::filesystem::path App() const { return _folder.Path() / "app"; }
    std::filesystem::path SettingsPath() const { return App() / "resources" / "settings.json"; }
    // Changes stay in memory until Launch writes them out, so they must be made before the launch
    // they are meant for.
    nlohmann::json& Settings() { return _settings; }

    // Runs the player on the device path with the settings as they are now written out as the
    // app's file (or `settingsText` verbatim) and `overrideText` as its override, when given.
    PlayerRun Launch(const std::optional<std::string>& overrideText,
                     const std::optional<std::string>& settingsText = std::nullopt) {
        // The verbatim text exists for files that are not valid JSON, which dumping _settings
        // could never produce. The file is written again at each launch.
        testing_support::WriteFile(SettingsPath(), settingsText.value_or(_settings.dump(2)));
        // At 50 ms of virtual time a frame, 3000 frames bound a launch to 150 virtual seconds, so
        // a player that never gets through still ends.
        std::vector<std::string> arguments{"--app",
                                           App().string(),
                                           "--platform",
                                           "android",
                                           "--headless",
                                           "--exit-on-launch",
                                           "--sandbox",
                                           (_folder.Path() / "sandbox").string(),
                                           "--virtual-step-ms",
                                           "50",
                                           "--frames",
                                           "3000"};
        // Without override text the option is left out altogether, so the app's file stands alone.
        // An empty string would still be written and passed as an override.
        if (overrideText) {
            testing_support::WriteFile(_folder.Path() / "override.json", *overrideText);
            arguments.insert(arguments.end(),
                             {"--settings-override", (_folder.Path() / "override.json").string()});
        }
        return e2e_support::RunPlayer(arguments, _folder.Path() / "player.out");
    }

    testing_support::TemporaryFolder _folder;
    tools::devserver::DevServer _server;
    nlohmann::json _settings;
};

// A case puts its mistake in the app's file through Change, in the override, or needs both
// together; the part it does not use is null or empty.
struct MistakeCase {
    const char* Name;
    std::function<void(nlohmann::json& settings)> Change;  // on the app's settings file
    std::optional<std::string> Override;
    const char* Report;  // what the player's one line of failure says
};

// GoogleTest finds this by the argument's type and prints the case's name; without it a failure
// would show the struct's raw bytes.
void PrintTo(const MistakeCase& c, std::ostream* out) { *out << c.Name; }

// A well-formed key (32 zero bytes): the check reads keys, it does not trust them.
const std::string ValidKey = "ed25519:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
constexpr const char* KeyListReport = "setting 'releaseSigning.publicKeys' must list one or two keys";
constexpr const char* SkewReport =
    "setting 'releaseSigning.clockSkewSeconds' must be a whole number of seconds, 0 or more";
constexpr const char* FailuresReport =
    "setting 'lastGoodFallback.failuresToMarkBad' must be a whole number from 1 to 100";

// Takes the members as text, so that a case can write wrong types and empty lists just as a team
// would: "publicKeys": [] becomes {"releaseSigning": {"publicKeys": []}}.
std::string Signing(const std::string& members) { return R"({"releaseSigning": {)" + members + "}}"; }

class SettingsMistake : public SettingsCheck, public testing::WithParamInterface<MistakeCase> {};

TEST_P(SettingsMistake, IsReportedAtStartBeforeAnyRequest) {
    const MistakeCase& mistake = GetParam();
    // Cases that only use the override have no Change, and calling an empty std::function throws.
    if (mistake.Change) mistake.Change(Settings());

    const PlayerRun run = Launch(mistake.Override);

    EXPECT_EQ(run.ExitStatus, 2) << Transcript(run);
    // Only a part of the line is matched, since the player puts its own prefix, and for some
    // mistakes a file's path, before the text.
    EXPECT_THAT(run.Output, testing::Contains(HasSubstr(mistake.Report))) << Transcript(run);
    // Exactly one line may carry the player's prefix: a mistake reported twice, or one that sets
    // off further complaints, fails here.
    EXPECT_EQ(std::ranges::count_if(run.Output,
                                    [](const std::string& line) { return line.starts_with("launcher: "); }),
              1)
        << Transcript(run);
    // The count goes by the start of the path, so "/" takes in every request: the player must stop
    // before it asks for even the version.
    EXPECT_EQ(_server.RequestCount("/"), 0u) << Transcript(run);
}

INSTANTIATE_TEST_SUITE_P(
    Player, SettingsMistake,
    testing::Values(
        MistakeCase{"TypoInTheAppsFile", [](nlohmann::json& s) { s["app"]["verison"] = "1.0.6"; },
                    std::nullopt, "unknown setting app.verison: did you mean version?"},
        MistakeCase{"TypoInTheOverride", nullptr, R"({"deployment": {"cdnSever": "https://127.0.0.1:1"}})",
                    "unknown setting deployment.cdnSever: did you mean cdnServer?"},
        MistakeCase{"JsonErrorInTheOverride", nullptr, "{\n  \"web\": {\n    \"deadlineMs\": 5000,\n  }\n}",
                    "override.json: line 4, column 3: syntax error"},
        MistakeCase{"MissingHost", [](nlohmann::json& s) { s["deployment"].erase("logHost"); }, std::nullopt,
                    "deployment setting 'logHost' is missing"},
        MistakeCase{
            "MissingCaBundle", nullptr, R"({"web": {"caBundle": "/nonexistent/ca.pem"}})",
            "web setting \"caBundle\" names no file that can be read: /nonexistent/ca.pem: No such file or "
            "directory"},
        MistakeCase{"MissingNoticeText", [](nlohmann::json& s) { s["notice"].erase("val4"); }, std::nullopt,
                    "the app's settings lack the notice text \"val4\""},
        MistakeCase{"EditorModulesAsText", nullptr, R"({"editorModules": "Game.Core"})",
                    "setting 'editorModules' must be a list of module names"},
        // A signing section names one or two valid keys or is left out: nothing in between turns
        // the check off or waits for the version answer to fail.
        MistakeCase{
            "ThreeSigningKeys", nullptr,
            Signing(R"("publicKeys": [")" + ValidKey + R"(", ")" + ValidKey + R"(", ")" + ValidKey + R"("])"),
            KeyListReport},
        MistakeCase{"NoSigningKeys", nullptr, Signing(R"("publicKeys": [])"), KeyListReport},
        MistakeCase{"SigningKeysAsText", nullptr, Signing(R"("publicKeys": ")" + ValidKey + R"(")"),
                    KeyListReport},
        MistakeCase{"SigningKeysNull", nullptr, Signing(R"("publicKeys": null)"), KeyListReport},
        MistakeCase{"SigningSectionWithoutKeys", nullptr, Signing(R"("clockSkewSeconds": 300)"),
                    KeyListReport},
        MistakeCase{"OverrideEmptiesThePinnedKey",
                    [](nlohmann::json& s) {
                        // The app's file pins a valid key here, so the error shows that the
                        // override's empty list replaces the app's list. Were the lists joined, or
                        // the empty one ignored, the launch would go on.
                        s["releaseSigning"] = {{"publicKeys", {ValidKey}}};
                    },
                    Signing(R"("publicKeys": [])"), KeyListReport},
        MistakeCase{"ThreeByteSigningKey", nullptr, Signing(R"("publicKeys": ["ed25519:AAAA"])"),
                    "setting 'releaseSigning.publicKeys': a public key holds 32 bytes, this one 3"},
        MistakeCase{"SigningKeyWithoutItsScheme", nullptr,
                    Signing(R"("publicKeys": [")" + ValidKey.substr(8) + R"("])"),
                    "setting 'releaseSigning.publicKeys': a public key must start with \"ed25519:\""},
        MistakeCase{"NegativeClockSkew", nullptr,
                    Signing(R"("publicKeys": [")" + ValidKey + R"("], "clockSkewSeconds": -1)"), SkewReport},
        MistakeCase{"ClockSkewAsText", nullptr,
                    Signing(R"("publicKeys": [")" + ValidKey + R"("], "clockSkewSeconds": "300")"),
                    SkewReport},
        MistakeCase{"ProgressFollowsDownloadAsText", nullptr,
                    R"({"launchScreen": {"progressFollowsDownload": "yes"}})",
                    "the app's setting 'launchScreen.progressFollowsDownload' must be true or false"},
        MistakeCase{"FallbackEnabledAsText", nullptr, R"({"lastGoodFallback": {"enabled": "yes"}})",
                    "setting 'lastGoodFallback.enabled' must be true or false"},
        MistakeCase{"NoFailuresToMarkBad", nullptr,
                    R"({"lastGoodFallback": {"enabled": true, "failuresToMarkBad": 0}})", FailuresReport},
        MistakeCase{"TooManyFailuresToMarkBad", nullptr,
                    R"({"lastGoodFallback": {"enabled": true, "failuresToMarkBad": 101}})", FailuresReport},
        MistakeCase{
            "NegativeStartedAfterFrames", nullptr,
            R"({"lastGoodFallback": {"enabled": true, "startedAfterFrames": -1}})",
            "setting 'lastGoodFallback.startedAfterFrames' must be a whole number of frames, 0 or more"}),
    [](const auto& info) { return info.param.Name; });

TEST_F(SettingsCheck, AJsonErrorInTheAppsFileNamesItsLineAndColumn) {
    // The fourth line is two spaces, a brace and two commas. The first comma, in column 4, is
    // legal there; the second, in column 5, is where a member name should begin.
    const PlayerRun run = Launch(std::nullopt, "{\n  \"app\": {\n    \"version\": \"1.0.5\"\n  },,\n}\n");

    EXPECT_EQ(run.ExitStatus, 2) << Transcript(run);
    EXPECT_THAT(run.Output, testing::Contains(HasSubstr("settings.json: line 4, column 5: syntax error")))
        << Transcript(run);
    EXPECT_EQ(_server.RequestCount("/"), 0u);
}

TEST_F(SettingsCheck, AnOverrideOfOneHostKeepsTheOtherHostsOfTheAppsFile) {
    const std::string base = _server.BaseUrl();
    // Nothing listens on port 1: a launch that fetched from the app's own content server fails.
    Settings()["deployment"]["cdnServer"] = "https://127.0.0.1:1";

    // The override names cdnServer alone. If it replaced the whole deployment section,
    // platformHost and logHost would be missing and the player would stop at start, as in the
    // MissingHost case.
    const PlayerRun run = Launch(nlohmann::json{{"deployment", {{"cdnServer", base}}}}.dump());

    ASSERT_EQ(run.ExitStatus, 0) << Transcript(run);
    EXPECT_EQ(_server.RequestCount(tools::devserver::VersionPath), 1u);
    // The logged address shows which content server was used. The digest is left off, so the check
    // holds for any build of the example release.
    EXPECT_THAT(run.Output, testing::Contains(testing::StartsWith("info [LoadAssemblyAsync] url: " + base +
                                                                  "/assemblies/asm_Game.Core_")))
        << Transcript(run);
    // One request each for Game.Core and Game.Main: the sandbox is new, so neither can come from a
    // cache, and a retry would raise the count.
    EXPECT_EQ(_server.RequestCount("/assemblies/"), 2u);
}

}  // namespace
