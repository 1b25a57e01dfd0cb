// Which answer a version request gets from a deploy folder: the channel its build type and isPre
// route to (or the default one), and the newest release of that channel that serves its app
// version, else the clear "no build for this app version" answer.
#include <gtest/gtest.h>

#include "tests/deploy/DeployFolder.h"
#include "tools/deploy/ChannelChanges.h"

namespace {

using deploy_test::DeployFolder;
using deploy_test::DigestOf;
using namespace tools::deploy;
using Json = nlohmann::json;

struct Request {
    const char* Name;
    int BuildType;
    bool IsPre;
    const char* GameVersion;
    int Status;
    const char* Release;  // whose asmCore the answer names; "" for none
};

class AnswerByRequest : public testing::TestWithParam<Request> {
protected:
    // production: release 2 (app 2.0 and later) after release 1 (up to 1.9.99);
    // staging: release 3 for build type 2; testers: every isPre=1 request, shedding load;
    // build type 5 routes to a channel without a file.
    static void SetUpTestSuite() {
        Deploy = new DeployFolder;
        Deploy->AddRelease("1", "..1.9.99");
        Deploy->AddRelease("2", "2.0..");
        Deploy->AddRelease("3");
        Promote(Deploy->Path(), "production", "1");
        Promote(Deploy->Path(), "production", "2");
        Promote(Deploy->Path(), "staging", "3");
        Promote(Deploy->Path(), "testers", "3");
        Shed(Deploy->Path(), "testers", 120);
        WriteRoutes(Deploy->Path(),
                    Routes{{{"2", "staging"}, {"pre", "testers"}, {"5", "ghost"}}, "production"});
    }
    static void TearDownTestSuite() { delete Deploy; }
    static DeployFolder* Deploy;
};
DeployFolder* AnswerByRequest::Deploy = nullptr;

TEST_P(AnswerByRequest, ChannelAndAppVersionPickTheAnswer) {
    const Request& request = GetParam();
    const VersionAnswer answer = Deploy->Ask(request.GameVersion, request.BuildType, request.IsPre);
    ASSERT_EQ(answer.Status, request.Status) << answer.Body;
    if (request.Status == 503) {
        EXPECT_EQ(answer.RetryAfterSeconds, 120u);
        return;
    }
    const Json body = Json::parse(answer.Body);
    if (*request.Release == 0) {
        EXPECT_EQ(body, Json::parse(R"({"retcode":1,"error":"no build for this app version"})"));
        return;
    }
    EXPECT_EQ(body["asmCore"], DigestOf(request.Release, "Game.Core"));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, AnswerByRequest,
    testing::Values(Request{"NewAppGetsTheNewestRelease", 0, false, "2.1.0", 200, "2"},
                    Request{"OldAppGetsTheReleaseThatServesIt", 0, false, "1.5", 200, "1"},
                    Request{"PartsCompareAsNumbers", 0, false, "1.10", 200, ""},
                    Request{"BoundsAreInclusive", 0, false, "1.9.99", 200, "1"},
                    Request{"LowerBoundInclusive", 0, false, "2.0.0", 200, "2"},
                    Request{"RoutedBuildType", 2, false, "1.0", 200, "3"},
                    Request{"PreRequestsOfEveryType", 2, true, "1.0", 503, ""},
                    Request{"RouteToAChannelWithoutAFileFallsBack", 5, false, "2.0", 200, "2"},
                    Request{"UnroutedBuildTypeGetsTheDefault", 9, false, "1.0", 200, "1"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(AnswerByRequest, NoChannelIsA503AndADamagedOneA500) {
    DeployFolder deploy;
    EXPECT_EQ(deploy.Ask("1.0").Status, 503);
    deploy.AddRelease("1");
    Promote(deploy.Path(), "production", "1");
    testing_support::WriteFile(ChannelFile(deploy.Path(), "production"), "{\"answers\": [");
    EXPECT_EQ(deploy.Ask("1.0").Status, 500);
}

TEST(AnswerByRequest, AnAnswerIsTheReleaseAnswerByteForByte) {
    DeployFolder deploy;
    const auto answer = deploy.AddRelease("1");
    Promote(deploy.Path(), "production", "1");
    EXPECT_EQ(deploy.Ask("1.0").Body, answer.dump());
}

}  // namespace
