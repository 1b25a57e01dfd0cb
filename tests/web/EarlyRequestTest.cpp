// A POST started before the frame loop runs: it travels on the web layer's own thread, the same
// request made later takes it over instead of sending it again, any other request is sent on its
// own, its failure is the taker's, and a client that goes while it is held by the server ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/web/WebFixture.h"

namespace {

using platform::web::WebRequestResult;
using web_test::VersionAnswer;

constexpr const char* VersionPath = "/prd/platform/version/getVersion";
const platform::web::FormFields Fields{{"buildType", "2"}, {"gameVersion", "1.0.5"}, {"isPre", "0"}};

class EarlyRequestTest : public web_test::WebFixture {
protected:
    // Waits, running no frame, until the server has seen `count` requests for `path`; false after 20 s.
    bool ServerSaw(std::size_t count, const std::string& path = VersionPath) {
        for (int wait = 0; wait < 2000; ++wait) {
            if (_server->RequestCount(path) >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(EarlyRequestTest, TravelsBeforeAnyFrameAndTheSameRequestTakesItOver) {
    Serve();
    auto& web = Client();
    web.StartPostEarly(Url(VersionPath), Fields);
    ASSERT_TRUE(ServerSaw(1)) << "the request did not reach the server without the frame loop";

    auto response = Await(web.PostFormAsync(Url(VersionPath), Fields));

    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_EQ(response.Text(), VersionAnswer);
    const auto requests = _server->VersionRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Body, "buildType=2&gameVersion=1.0.5&isPre=0");
    EXPECT_EQ(requests[0].ContentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(web.RunningCount(), 0u);
}

TEST_F(EarlyRequestTest, AnotherRequestIsSentOnItsOwnAndLeavesTheEarlyOneToItsOwnTaker) {
    struct Case {
        const char* Name;
        std::string Path;
        platform::web::FormFields Fields;
    };
    for (const Case& c :
         {Case{"other fields", VersionPath, {{"buildType", "3"}, {"gameVersion", "1.0.5"}, {"isPre", "0"}}},
          Case{"fields in another order", VersionPath, {Fields[1], Fields[0], Fields[2]}},
          Case{"another address", std::string(VersionPath) + "?again", Fields}}) {
        SCOPED_TRACE(c.Name);
        Serve();
        auto& web = Client();
        web.StartPostEarly(Url(VersionPath), Fields);

        auto other = Await(web.PostFormAsync(Url(c.Path), c.Fields));
        EXPECT_EQ(other.StatusCode, 200);
        auto taken = Await(web.PostFormAsync(Url(VersionPath), Fields));
        EXPECT_EQ(taken.Text(), VersionAnswer);

        // Each sent once, the early one by itself (the order they reach the server is theirs).
        std::vector<std::string> bodies;
        for (const auto& request : _server->VersionRequests()) bodies.push_back(request.Body);
        std::vector<std::string> expected{platform::web::EncodeForm(Fields),
                                          platform::web::EncodeForm(c.Fields)};
        std::sort(bodies.begin(), bodies.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(bodies, expected);
    }
}

TEST_F(EarlyRequestTest, ItsFailureIsTheTakersAndTheNextRequestIsSentAfresh) {
    Serve({std::string("refuse:1@") + VersionPath});
    auto& web = Client();
    web.StartPostEarly(Url(VersionPath), Fields);
    ASSERT_TRUE(ServerSaw(1));

    auto failure = FailureOf(web.PostFormAsync(Url(VersionPath), Fields));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Result(), WebRequestResult::ConnectionError);

    auto retried = Await(web.PostFormAsync(Url(VersionPath), Fields));
    EXPECT_EQ(retried.Text(), VersionAnswer);
    EXPECT_EQ(_server->RequestCount(VersionPath), 2u);
}

TEST_F(EarlyRequestTest, AClientThatGoesWhileTheServerHoldsTheRequestEndsAtOnce) {
    Serve({std::string("stall@") + VersionPath});
    Client().StartPostEarly(Url(VersionPath), Fields);
    ASSERT_TRUE(ServerSaw(1));

    _web.reset();  // takes the multi handle back from the thread that waits on the server
    SUCCEED();
}

}  // namespace
