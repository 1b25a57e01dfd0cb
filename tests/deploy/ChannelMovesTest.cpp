// The moves on a channel, on a real deploy folder: what each one leaves the services to answer,
// what each one refuses (and that a refusal leaves the file as it was), and writers that meet.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

#include "tests/deploy/DeployFolder.h"
#include "tools/deploy/ChannelChanges.h"

namespace {

using deploy_test::DeployFolder;
using deploy_test::DigestOf;
using namespace tools::deploy;
using Json = nlohmann::json;

// Parses what the folder answers to an app of the given version, for tests that expect a 200. The
// check is an EXPECT because ASSERT macros cannot be used in a function that returns a value, so
// after another status the body is still parsed and may throw. Json sorts its members, so
// comparing two results ignores member order.
Json Served(const DeployFolder& deploy, const std::string& gameVersion = "1.0") {
    const VersionAnswer answer = deploy.Ask(gameVersion);
    EXPECT_EQ(answer.Status, 200) << answer.Body;
    return Json::parse(answer.Body);
}

// Reads in binary mode, so two results compare byte for byte. A file that cannot be opened reads
// as an empty string rather than failing.
std::string FileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Each test gets a fixture of its own: a new folder holding releases 1 to 3, with release 1
// promoted on production. Nothing stands before release 1 in the channel's history, which the
// rollback counts rely on.
class ChannelMoves : public testing::Test {
protected:
    ChannelMoves() {
        for (const char* id : {"1", "2", "3"}) _deploy.AddRelease(id);
        Promote(_deploy.Path(), "production", "1");
    }
    const std::filesystem::path& Deploy() const { return _deploy.Path(); }

    DeployFolder _deploy;
};

// ParsePercent("5") yields 500 hundredths of a percent, and the answer shows it as 5 again. The
// top-level members still describe release 1, while release 2 appears only under
// rollout.candidate.
TEST_F(ChannelMoves, ARolloutServesTheStableBuildWithTheCandidateBeside) {
    StartRollout(Deploy(), "production", "2", ParsePercent("5"));
    const Json answer = Served(_deploy);
    EXPECT_EQ(answer["asmCore"], DigestOf("1", "Game.Core"))
        << "the members every launcher reads stay the stable's";
    // Must stop the test on failure: answer is const, and reading a missing member of a const Json
    // with [] is undefined.
    ASSERT_TRUE(answer.contains("rollout"));
    EXPECT_EQ(answer["rollout"]["percent"], 5);
    EXPECT_EQ(answer["rollout"]["salt"].get<std::string>().size(), 32u);
    EXPECT_EQ(answer["rollout"]["candidate"]["asmCore"], DigestOf("2", "Game.Core"));
    EXPECT_EQ(answer["rollout"]["candidate"]["serverVersion"], "1.0.2");
    EXPECT_FALSE(answer["rollout"].contains("halted"));
}

// The salt belongs to one rollout. Going from 5 to 12.5 percent keeps it, while starting release 3
// replaces it.
TEST_F(ChannelMoves, RaisingThePercentageKeepsTheSaltAndANewCandidateDrawsANewOne) {
    StartRollout(Deploy(), "production", "2", ParsePercent("5"));
    const std::string salt = Served(_deploy)["rollout"]["salt"];
    SetPercent(Deploy(), "production", ParsePercent("12.5"));
    EXPECT_EQ(Served(_deploy)["rollout"]["salt"], salt);
    EXPECT_EQ(Served(_deploy)["rollout"]["percent"], 12.5);
    // A running rollout refuses a second candidate, so release 2 is halted before release 3 can
    // start.
    HaltRollout(Deploy(), "production", "crashes", false);
    StartRollout(Deploy(), "production", "3", ParsePercent("5"));
    EXPECT_NE(Served(_deploy)["rollout"]["salt"], salt);
}

// The last argument of HaltRollout decides whether the halted candidate stays in the answer. With
// false the rollout member disappears; with true it stays, marked halted and with its percentage
// unchanged.
TEST_F(ChannelMoves, HaltRemovesTheCandidateUnlessKept) {
    StartRollout(Deploy(), "production", "2", ParsePercent("50"));
    const ChannelState halted = HaltRollout(Deploy(), "production", "entry share down 3 points", false);
    EXPECT_EQ(halted.Halted->Why, "entry share down 3 points");
    EXPECT_FALSE(Served(_deploy).contains("rollout"));
    // Reads the channel back from the folder, which shows that the reason was stored and not just
    // returned to the caller.
    EXPECT_EQ(ReadChannel(Deploy(), "production")->Halted->Why, "entry share down 3 points");

    // Resume names no release or percentage: the channel's state kept the rollout although the
    // answer had dropped it. The 50 percent seen below is the value set before the first halt.
    ResumeRollout(Deploy(), "production");
    HaltRollout(Deploy(), "production", "looking", true);
    const Json kept = Served(_deploy);
    ASSERT_TRUE(kept.contains("rollout"));
    EXPECT_EQ(kept["rollout"]["halted"], true);
    EXPECT_EQ(kept["rollout"]["percent"], 50);
}

// Rollback has two meanings here. With a rollout running it drops the candidate and leaves the
// stable release alone; without one it steps back to the previous stable release.
TEST_F(ChannelMoves, CompleteRollbackAndPromoteWalkTheHistory) {
    StartRollout(Deploy(), "production", "2", ParsePercent("50"));
    Rollback(Deploy(), "production");
    EXPECT_FALSE(Served(_deploy).contains("rollout")) << "rollback during a rollout drops the candidate";
    EXPECT_EQ(Served(_deploy)["asmCore"], DigestOf("1", "Game.Core"));

    StartRollout(Deploy(), "production", "2", ParsePercent("50"));
    const ChannelState completed = CompleteRollout(Deploy(), "production");
    EXPECT_EQ(completed.Stable, "2");
    // Completing moves the old stable release into the history. The earlier rollback left no trace
    // there, so release 1 is the sole entry.
    EXPECT_EQ(completed.Previous, std::vector<std::string>{"1"});
    EXPECT_EQ(Served(_deploy)["asmCore"], DigestOf("2", "Game.Core"));
    EXPECT_FALSE(Served(_deploy).contains("rollout"));

    // The stable release goes from 2 to 3, then the rollbacks give 2 and 1. A release that was
    // rolled back does not enter the history, otherwise the second rollback would return to 3. The
    // third finds the history empty and throws.
    Promote(Deploy(), "production", "3");
    Rollback(Deploy(), "production");
    EXPECT_EQ(Served(_deploy)["asmCore"], DigestOf("2", "Game.Core"));
    Rollback(Deploy(), "production");
    EXPECT_EQ(Served(_deploy)["asmCore"], DigestOf("1", "Game.Core"));
    EXPECT_THROW(Rollback(Deploy(), "production"), DeployError) << "nothing before the first release";
}

// A pause refuses changes to the rollout but still lets load be shed. The raise to 50 percent
// refused here is accepted after Unpause, so the pause alone was what blocked it.
TEST_F(ChannelMoves, PauseFreezesTheAnswersUntilResumedAndShedStillWorks) {
    StartRollout(Deploy(), "production", "2", ParsePercent("20"));
    const Json before = Served(_deploy);
    Pause(Deploy(), "production", "backend incident");
    EXPECT_THROW(SetPercent(Deploy(), "production", ParsePercent("50")), DeployError);
    EXPECT_THROW(CompleteRollout(Deploy(), "production"), DeployError);
    EXPECT_EQ(Served(_deploy), before);
    Shed(Deploy(), "production", 90);
    EXPECT_EQ(_deploy.Ask("1.0").Status, 503);
    // An empty optional ends the shedding. Without this the channel would go on answering 503 and
    // the last Served would fail.
    Shed(Deploy(), "production", std::nullopt);
    Unpause(Deploy(), "production");
    SetPercent(Deploy(), "production", ParsePercent("50"));
    EXPECT_EQ(Served(_deploy)["rollout"]["percent"], 50);
}

// One refused move. Setup brings the channel into the state that makes Move illegal, and Move must
// then throw a DeployError.
struct Refusal {
    const char* Name;
    std::function<void(const std::filesystem::path&)> Setup;
    std::function<void(const std::filesystem::path&)> Move;
    // A part of the error's message, not the whole text.
    const char* Says;
};

class RefusedMove : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedMove, SaysWhyAndLeavesTheFileAsItWas) {
    DeployFolder deploy;
    for (const char* id : {"1", "2", "3"}) deploy.AddRelease(id);
    Promote(deploy.Path(), "production", "1");
    GetParam().Setup(deploy.Path());
    // Taken after Setup, whose own changes to the file are legitimate, so the final comparison
    // covers the refused move alone.
    const std::string before = FileText(ChannelFile(deploy.Path(), "production"));
    try {
        GetParam().Move(deploy.Path());
        // FAIL records the failure and returns from the test. An exception of another type is not
        // caught below and fails the test through the framework.
        FAIL() << "the move was not refused";
    } catch (const DeployError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().Says), std::string::npos) << error.what();
    }
    EXPECT_EQ(FileText(ChannelFile(deploy.Path(), "production")), before);
}

const auto Nothing = [](const std::filesystem::path&) {};
// Rates passed as numbers are hundredths of a percent, so 500 is 5 percent.
const auto RollingOut = [](const std::filesystem::path& d) { StartRollout(d, "production", "2", 500); };

// Names become part of the test names, so they must be unique and made of letters, digits or
// underscores. The shed case asks for 86401 seconds, one above the highest accepted value.
INSTANTIATE_TEST_SUITE_P(
    Moves, RefusedMove,
    testing::Values(
        Refusal{"PromoteDuringARollout", RollingOut, [](auto& d) { Promote(d, "production", "3"); },
                "has a rollout of release 2"},
        Refusal{"PromoteOfAnUnknownRelease", Nothing, [](auto& d) { Promote(d, "production", "9"); },
                "no release 9"},
        Refusal{"SecondCandidateWhileOneRuns", RollingOut,
                [](auto& d) { StartRollout(d, "production", "3", 500); }, "running rollout of release 2"},
        Refusal{"CandidateThatIsTheStable", Nothing, [](auto& d) { StartRollout(d, "production", "1", 500); },
                "already channel production's stable"},
        Refusal{"PercentWithoutARollout", Nothing, [](auto& d) { SetPercent(d, "production", 500); },
                "has no rollout"},
        Refusal{"PercentOfAHaltedRollout",
                [](auto& d) {
                    // The halted rollout still exists, so the refusal must quote the halt's reason
                    // instead of saying that there is no rollout.
                    StartRollout(d, "production", "2", 500);
                    HaltRollout(d, "production", "bad", false);
                },
                [](auto& d) { SetPercent(d, "production", 900); }, "is halted (bad)"},
        Refusal{"HaltWithoutARollout", Nothing, [](auto& d) { HaltRollout(d, "production", "", false); },
                "has no rollout"},
        Refusal{"ResumeOfARunningRollout", RollingOut, [](auto& d) { ResumeRollout(d, "production"); },
                "is not halted"},
        Refusal{"RollbackWithNothingBefore", Nothing, [](auto& d) { Rollback(d, "production"); },
                "no previous release"},
        Refusal{"PromoteWhilePaused", [](auto& d) { Pause(d, "production", "incident"); },
                [](auto& d) { Promote(d, "production", "2"); }, "is paused (incident)"},
        Refusal{"ShedForAnHour", Nothing, [](auto& d) { Shed(d, "production", 86401); }, "1 to 86400"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ChannelNames, OnlyNamesThatCannotLeaveTheChannelFolder) {
    for (const char* name : {"production", "qa-2", "testers_eu", "0"})
        EXPECT_NO_THROW(CheckChannelName(name)) << name;
    // The last name uses permitted characters throughout and is refused for its length of 33.
    // "x\n" guards against a check that overlooks a trailing newline.
    for (const char* name :
         {"", "../routes", "Production", "-x", "a/b", "a.b", "x\n", "abcdefghijklmnopqrstuvwxyz0123456"})
        EXPECT_THROW(CheckChannelName(name), DeployError) << name;
}

// Parsing gives whole hundredths of a percent: "12.5" becomes 1250 and "100" becomes 10000. A
// third decimal is refused rather than rounded, as are forms a general number parser would take,
// such as "1e1", "0x10" and " 5".
TEST(Percentages, HundredthsOfAPercentAndNothingElse) {
    const std::pair<const char*, std::uint32_t> valid[] = {{"0", 0},         {"5", 500},      {"12.5", 1250},
                                                           {"0.01", 1},      {"99.99", 9999}, {"100", 10000},
                                                           {"100.00", 10000}};
    for (const auto& [text, permyriad] : valid) {
        EXPECT_EQ(ParsePercent(text), permyriad) << text;
        // Compares numbers, not texts, because "100" and "100.00" share the value 10000 and
        // PercentText can give back just one spelling.
        EXPECT_EQ(ParsePercent(PercentText(permyriad)), permyriad) << text;
    }
    for (const char* text : {"", "-1", "100.01", "101", "5.", ".5", "5.001", "1e1", "5%", " 5", "0x10"})
        EXPECT_THROW(ParsePercent(text), DeployError) << text;
}

// Without a counter the next id is one above the highest, so 1 and 7 give 8 and the gap is not
// filled. A given counter becomes the id itself, and 7 is refused because it is taken. Asking for
// an id reserves nothing: 8 and 12 never show up in the list.
TEST(ReleaseHistory, IdsFollowCountersOrNumbersAndEntriesNeverChange) {
    DeployFolder deploy;
    EXPECT_EQ(NextReleaseId(deploy.Path(), std::nullopt), "1");
    deploy.AddRelease("1");
    deploy.AddRelease("7");
    EXPECT_EQ(NextReleaseId(deploy.Path(), std::nullopt), "8");
    EXPECT_EQ(NextReleaseId(deploy.Path(), 12), "12");
    EXPECT_THROW(NextReleaseId(deploy.Path(), 7), DeployError);
    EXPECT_THROW(deploy.AddRelease("7"), DeployError);
    deploy.AddRelease("10");
    std::vector<std::string> ids;
    for (const auto& entry : ListReleases(deploy.Path())) ids.push_back(entry.Id);
    // Sorted as text, "10" would come before "7".
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "7", "10"})) << "ordered as numbers";
}

// Writers of one channel (the guard from cron and a release engineer, say) never lose each
// other's changes: each read-change-write holds the channel's lock.
TEST(ChannelWriters, ConcurrentMovesAreNotLost) {
    DeployFolder deploy;
    for (int id = 1; id <= 3; ++id) deploy.AddRelease(std::to_string(id));
    Promote(deploy.Path(), "production", "1");
    constexpr int Writers = 4;
    constexpr int Rounds = 10;
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w) {
        // The threads use deploy by reference, so they must be joined before it goes out of scope.
        writers.emplace_back([&] {
            for (int round = 0; round < Rounds; ++round) {
                // The shed member serves as a counter of writes here.
                UpdateChannel(deploy.Path(), "production", [](ChannelState& state) {
                    // The channel starts without a shed value, so the first write counts from 0.
                    // Two writers reading the same value would both store the same successor, and
                    // the total would end below 4 * 10 = 40.
                    state.ShedRetryAfterSeconds = state.ShedRetryAfterSeconds.value_or(0) + 1;
                });
            }
        });
    }
    for (auto& writer : writers) writer.join();
    const auto state = ReadChannel(deploy.Path(), "production");
    EXPECT_EQ(state->ShedRetryAfterSeconds, std::uint32_t{Writers * Rounds})
        << "every write saw the one before";
}

}  // namespace

namespace {

// Stands in for the packer's signing function: marks an answer with the counter it was given.
const tools::deploy::AnswerSigner MarkCounter =
    [](const nlohmann::ordered_json& answer, std::uint64_t counter, const tools::deploy::AppVersionRange&) {
        // The answer arrives as const, so a copy is marked. The mark lets a test read from a
        // served answer which counter signed it; the version range is ignored.
        nlohmann::ordered_json marked = answer;
        marked["signedWith"] = counter;
        return marked;
    };

// A signed channel signs every answer it serves anew at each change, with one counter above all
// it served and every release it names, so a device that ran the candidate accepts the stable
// build a halt or a rollback brings back.
TEST(SignedChannel, EveryChangeSignsAboveEverythingServedBefore) {
    DeployFolder deploy;
    deploy.AddRelease("7");
    deploy.AddRelease("8");
    Promote(deploy.Path(), "production", "7", MarkCounter);
    EXPECT_EQ(Served(deploy)["signedWith"], 8) << "above the counter of release 7 (its id here)";
    // The channel has served counter 8 and now names release 8 too, so the next counter is 9.
    // Stable build and candidate both carry it.
    StartRollout(deploy.Path(), "production", "8", 5000, MarkCounter);
    const Json rolling = Served(deploy);
    EXPECT_EQ(rolling["signedWith"], 9);
    EXPECT_EQ(rolling["rollout"]["candidate"]["signedWith"], 9)
        << "the candidate is signed for the channel too";
    // Release 7 returns under counter 10, not under the 8 it was first served with, since 9 has
    // been served in between.
    Rollback(deploy.Path(), "production", MarkCounter);
    EXPECT_EQ(Served(deploy)["signedWith"], 10);
    EXPECT_EQ(Served(deploy)["asmCore"], DigestOf("7", "Game.Core"));
}

// Promoting with a signer makes this a signed channel, and a later change to its answer without
// one throws.
TEST(SignedChannel, ChangesWithoutTheSignerAreRefusedButShedAndPauseNeedNone) {
    DeployFolder deploy;
    deploy.AddRelease("1");
    deploy.AddRelease("2");
    Promote(deploy.Path(), "production", "1", MarkCounter);
    EXPECT_THROW(StartRollout(deploy.Path(), "production", "2", 500), DeployError);
    // The refusal came before anything was stored: the channel on disk has no rollout.
    EXPECT_EQ(ReadChannel(deploy.Path(), "production")->Rollout, std::nullopt);
    Shed(deploy.Path(), "production", 30);
    Shed(deploy.Path(), "production", std::nullopt);
    Pause(deploy.Path(), "production", "incident");
    Unpause(deploy.Path(), "production");
    // Still 2, one above release 1, as the promotion left it. Shedding had to be ended first,
    // because Served expects a 200.
    EXPECT_EQ(Served(deploy)["signedWith"], 2) << "none of these re-signed the answer";
}

}  // namespace
