// The device's side of a rollout: the bucket an install id falls in, and the build the device
// takes from an answer with (or without) a rollout member.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

#include "launcher/RolloutChoice.h"
#include "packages/RolloutBucket.h"

namespace {

using namespace game::launcher;
using game::packages::RolloutBucket;
using Json = nlohmann::json;

// Differs from the stable build of AnswerWith in asmCore and asmMain but shares its asmMetas, so
// those two digests show which build was taken.
const Json Candidate = {{"retcode", 0}, {"asmCore", "c2"}, {"asmMain", "m2"}, {"asmMetas", "t"}};

// A null rollout leaves the member out altogether instead of writing "rollout": null.
std::string AnswerWith(const Json& rollout) {
    Json answer = {{"retcode", 0}, {"asmCore", "c1"}, {"asmMain", "m1"}, {"asmMetas", "t"}};
    if (!rollout.is_null()) answer["rollout"] = rollout;
    return answer.dump();
}

// An install id whose bucket for `salt` is below (inside) or at least (outside) `bound`.
std::string IdInBuckets(const std::string& salt, bool below, std::uint32_t bound) {
    // The search has no end of its own, so the wanted side must hold some bucket: a bound of 0
    // with below set, or of 10000 without it, would loop forever. With salt "abc" and bound 5000,
    // the inside id is device-0, whose bucket is 4816.
    for (int n = 0;; ++n) {
        const std::string id = "device-" + std::to_string(n);
        if ((RolloutBucket(id, salt) < bound) == below) return id;
    }
}

const auto HoldsNothing = [](const std::string&, const std::string&) { return false; };
const auto HoldsEverything = [](const std::string&, const std::string&) { return true; };

TEST(RolloutBucket, StableOverTheRangeAndKnownForAFixedInput) {
    EXPECT_EQ(RolloutBucket("id", "salt"), RolloutBucket("id", "salt"));
    // MD5("salt:id") starts 0a28f69e: 170456734 modulo 10000, on every device and in every
    // version of the launcher (a changed hash would redraw every cohort).
    EXPECT_EQ(RolloutBucket("id", "salt"), 6734u);
    EXPECT_EQ(RolloutBucket("device-0", "abc"), 4816u);
    // The salt takes part in the hash, so a new salt places the same device anew.
    EXPECT_NE(RolloutBucket("id", "salt"), RolloutBucket("id", "pepper"));
    for (int n = 0; n < 1000; ++n) EXPECT_LT(RolloutBucket(std::to_string(n), "s"), 10000u);
}

TEST(RolloutBucket, InstallIdsAreRandomHexOfThirtyTwoDigits) {
    std::set<std::string> ids;
    for (int n = 0; n < 100; ++n) {
        const std::string id = game::packages::NewInstallId();
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        ids.insert(id);
    }
    // The set drops duplicates, so a size of 100 means that no two ids were equal.
    EXPECT_EQ(ids.size(), 100u);
}

// One device facing one answer: Rollout is the raw member, with null for none, Holds is what the
// device replies when asked whether it has a build, and TakesCandidate is the expected outcome.
struct Case {
    const char* Name;
    Json Rollout;
    bool InsideHalf;  // the install id's bucket is below 5000
    RolloutPin Pin;
    bool Holds;
    bool TakesCandidate;
};

class ChoosingABuild : public testing::TestWithParam<Case> {};

TEST_P(ChoosingABuild, TakesTheCandidateOnlyWhenItShould) {
    const Case& c = GetParam();
    // The id must be searched with the salt that the choice will use, so it is read from the row;
    // rows without a usable salt get "s". The checks run in this order because operator[] on a
    // const Json needs a key that is present.
    const std::string salt =
        c.Rollout.is_object() && c.Rollout.contains("salt") && c.Rollout["salt"].is_string()
            ? c.Rollout["salt"].get<std::string>()
            : "s";
    const std::string id = IdInBuckets(salt, c.InsideHalf, 5000);
    const std::string answer = AnswerWith(c.Rollout);
    // Both lambdas are wrapped in HoldsBuild because two different closure types have no common
    // type for the conditional operator.
    const RolloutChoice choice = ChooseRolloutBuild(
        answer, [&] { return id; }, c.Pin, c.Holds ? HoldsBuild(HoldsEverything) : HoldsBuild(HoldsNothing));
    EXPECT_EQ(choice.TookCandidate, c.TakesCandidate);
    if (c.TakesCandidate) {
        // The candidate is compared as parsed JSON, so its spacing and key order do not matter,
        // while the stable answer below must match as text.
        EXPECT_EQ(Json::parse(choice.Answer), Candidate);
        EXPECT_EQ(choice.OtherBuild, (BuildIdentity{"c1", "m1", "t"})) << "the stable build's files are kept";
    } else {
        EXPECT_EQ(choice.Answer, answer) << "the stable build is the answer as it came, byte for byte";
        // Rows whose rollout cannot be used share this branch with rows that turn the candidate
        // down. OtherBuild is checked only when a bucket was worked out, and it must then name the
        // candidate.
        if (choice.Bucket) {
            EXPECT_EQ(choice.OtherBuild, (BuildIdentity{"c2", "m2", "t"}));
        }
    }
}

// Fifty percent matches the bound of 5000 out of 10000 buckets that InsideHalf uses. Both
// constants copy Candidate, so they must stay below it: globals in one file are initialised from
// top to bottom.
const Json Half = {{"percent", 50}, {"salt", "abc"}, {"candidate", Candidate}};
const Json HaltedHalf = {{"percent", 50}, {"salt", "abc"}, {"candidate", Candidate}, {"halted", true}};

// A pin outweighs the bucket, but it cannot bring in a candidate from a malformed member, as the
// last row shows. A halted rollout needs both a bucket inside and a device that already holds the
// build. ZeroPercent uses an id inside the half and HundredPercent one outside it, so the
// percentage alone must decide them.
INSTANTIATE_TEST_SUITE_P(
    Answers, ChoosingABuild,
    testing::Values(Case{"NoRolloutMember", nullptr, true, RolloutPin::None, false, false},
                    Case{"InsideTheCohort", Half, true, RolloutPin::None, false, true},
                    Case{"OutsideTheCohort", Half, false, RolloutPin::None, false, false},
                    Case{"ZeroPercent",
                         {{"percent", 0}, {"salt", "abc"}, {"candidate", Candidate}},
                         true,
                         RolloutPin::None,
                         false,
                         false},
                    Case{"HundredPercent",
                         {{"percent", 100}, {"salt", "abc"}, {"candidate", Candidate}},
                         false,
                         RolloutPin::None,
                         false,
                         true},
                    Case{"PinnedToTheCandidateOutside", Half, false, RolloutPin::Candidate, false, true},
                    Case{"PinnedToTheStableInside", Half, true, RolloutPin::Stable, false, false},
                    Case{"HaltedKeptForADeviceThatHoldsIt", HaltedHalf, true, RolloutPin::None, true, true},
                    Case{"HaltedNotForADeviceWithoutIt", HaltedHalf, true, RolloutPin::None, false, false},
                    Case{"HaltedNeverOutside", HaltedHalf, false, RolloutPin::None, true, false},
                    Case{"PercentNotANumber",
                         {{"percent", "50"}, {"salt", "abc"}, {"candidate", Candidate}},
                         true,
                         RolloutPin::None,
                         false,
                         false},
                    Case{"PercentAboveAHundred",
                         {{"percent", 101}, {"salt", "abc"}, {"candidate", Candidate}},
                         true,
                         RolloutPin::None,
                         false,
                         false},
                    Case{"CandidateNotAnObject",
                         {{"percent", 50}, {"salt", "abc"}, {"candidate", "c2"}},
                         true,
                         RolloutPin::None,
                         false,
                         false},
                    Case{"MemberNotAnObject", "everyone", true, RolloutPin::Candidate, false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// The pin asks for the candidate, yet text that cannot be parsed offers none, so the answer must
// come back untouched. The flag catches a call of the id callback, which would otherwise leave no
// trace in the result.
TEST(ChoosingABuild, AnAnswerThatIsNotJsonPassesUnchanged) {
    bool asked = false;
    const RolloutChoice choice = ChooseRolloutBuild(
        "<html>",
        [&] {
            asked = true;
            return std::string("id");
        },
        RolloutPin::Candidate, HoldsNothing);
    EXPECT_FALSE(asked) << "no install id is made for an answer without a rollout";
    EXPECT_EQ(choice.Answer, "<html>");
    EXPECT_FALSE(choice.Bucket);
}

// The error text has to stand in a JSON answer: another error with the same retcode fails, and so
// does the bare sentence outside JSON.
TEST(NoBuildAnswer, IsRecognisedAndNothingElseIs) {
    EXPECT_TRUE(IsNoBuildAnswer(R"({"retcode":1,"error":"no build for this app version"})"));
    EXPECT_FALSE(IsNoBuildAnswer(R"({"retcode":1,"error":"something else"})"));
    EXPECT_FALSE(IsNoBuildAnswer(AnswerWith(nullptr)));
    EXPECT_FALSE(IsNoBuildAnswer("no build for this app version"));
}

}  // namespace
