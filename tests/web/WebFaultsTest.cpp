#include <gtest/gtest.h>

#include "tests/web/WebFixture.h"

namespace {

using platform::tasks::Task;
using platform::web::RequestKind;
using platform::web::WebRequestResult;
using platform::web::WebResponse;
using platform::web::WebSettings;
using web_test::PackagePath;

class WebFaultsTest : public web_test::WebFixture {
protected:
    // Short stall limits so that a silent or dripping server fails within a second or two; the
    // connect timeout and the deadline stay long, so only the stall check can end the request.
    WebSettings StallSettings() const {
        WebSettings settings = TrustingSettings();
        settings.StallTime = std::chrono::seconds(1);
        settings.StallBytesPerSecond = 100;
        settings.ConnectTimeout = std::chrono::seconds(60);
        settings.Deadline = std::chrono::seconds(120);
        return settings;
    }
};

TEST_F(WebFaultsTest, ConnectionLostBeforeOrDuringTheAnswerIsAConnectionError) {
    struct Case {
        const char* Fault;
        bool ResponseArrived;
    };
    for (const Case& c : {Case{"refuse", false}, Case{"reset", false}, Case{"cut", true}}) {
        Serve({c.Fault});
        auto failure = FailureOf(Client().GetAsync(Url(PackagePath)));
        ASSERT_TRUE(failure.has_value()) << c.Fault;
        EXPECT_EQ(failure->Result(), WebRequestResult::ConnectionError) << c.Fault;
        EXPECT_EQ(failure->ResponseHeaders().has_value(), c.ResponseArrived) << c.Fault;
        EXPECT_FALSE(failure->Text().has_value()) << c.Fault;
        EXPECT_EQ(failure->Message(), failure->Error()) << c.Fault;
    }
}

TEST_F(WebFaultsTest, SilentServerFailsByTheStallTimeout) {
    Serve({"stall"});
    auto failure = FailureOf(Client(StallSettings()).GetAsync(Url(PackagePath)));

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Result(), WebRequestResult::ConnectionError);
    EXPECT_NE(failure->Error().find("too slow"), std::string::npos) << failure->Error();
    EXPECT_FALSE(failure->ResponseHeaders().has_value());
}

TEST_F(WebFaultsTest, DrippingServerFailsByTheStallTimeout) {
    Serve({"drip=200"});
    auto failure = FailureOf(Client(StallSettings()).GetAsync(Url(PackagePath)));

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Result(), WebRequestResult::ConnectionError);
    EXPECT_NE(failure->Error().find("too slow"), std::string::npos) << failure->Error();
    EXPECT_TRUE(failure->ResponseHeaders().has_value());
    EXPECT_EQ(failure->ResponseCode(), 200);
}

TEST_F(WebFaultsTest, DeadlineEndsARequestThatKeepsMoving) {
    Serve({"drip=10"});
    WebSettings settings = StallSettings();
    settings.StallBytesPerSecond = 1;
    settings.Deadline = std::chrono::milliseconds(500);
    auto failure = FailureOf(Client(settings).GetAsync(Url(PackagePath)));

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Result(), WebRequestResult::ConnectionError);
    EXPECT_NE(failure->Error().find("timed out"), std::string::npos) << failure->Error();
}

TEST_F(WebFaultsTest, BodyPastItsCapIsADataProcessingError) {
    struct Case {
        const char* Fault;
        RequestKind Kind;
    };
    WebSettings settings = TrustingSettings();
    settings.BodyCaps = {100, 64 * 1024, 100};
    // A chunked body that never ends, and a whole body whose announced length is too long.
    for (const Case& c : {Case{"endless", RequestKind::Content}, Case{"delay=1", RequestKind::Api}}) {
        Serve({c.Fault});
        auto failure = FailureOf(Client(settings).GetAsync(Url(PackagePath), {c.Kind}));
        ASSERT_TRUE(failure.has_value()) << c.Fault;
        EXPECT_EQ(failure->Result(), WebRequestResult::DataProcessingError) << c.Fault;
        EXPECT_EQ(failure->ResponseCode(), 200) << c.Fault;
        EXPECT_TRUE(failure->ResponseHeaders().has_value()) << c.Fault;
        EXPECT_FALSE(failure->Text().has_value()) << c.Fault;
        EXPECT_EQ(_web->RunningCount(), 0u);
    }
    // The same 1000-byte body fits the content cap.
    Serve();
    EXPECT_EQ(Await(Client(settings).GetAsync(Url(PackagePath), {RequestKind::Content})).Body.size(), 1000u);
}

Task<void> AwaitPackage(platform::web::WebClient& web, std::string url, bool& resumed) {
    co_await web.GetAsync(std::move(url));
    resumed = true;
}

TEST_F(WebFaultsTest, AwaiterDestroyedMidFlightTakesItsRequestOut) {
    Serve({"stall"});
    auto& web = Client();
    bool resumed = false;
    auto task = AwaitPackage(web, Url(PackagePath), resumed);
    ASSERT_TRUE(RunUntil([&] { return _server->RequestCount(PackagePath) == 1; }));
    EXPECT_EQ(web.RunningCount(), 1u);

    task = {};
    EXPECT_EQ(web.RunningCount(), 0u);
    // The server sees the connection go: its stalled answer ends instead of running to its cap.
    EXPECT_TRUE(RunUntil([&] { return Printed("no answer (fault: stall)"); }));
    EXPECT_FALSE(resumed);
}

TEST_F(WebFaultsTest, DestroyingTheClientFailsItsRunningRequests) {
    Serve({"stall"});
    auto task = Client().GetAsync(Url(PackagePath));
    ASSERT_TRUE(RunUntil([&] { return _server->RequestCount(PackagePath) == 1; }));

    _web.reset();
    auto failure = FailureOf(std::move(task));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Result(), WebRequestResult::ConnectionError);
    EXPECT_NE(failure->Error().find("shut down"), std::string::npos) << failure->Error();
}

}  // namespace
