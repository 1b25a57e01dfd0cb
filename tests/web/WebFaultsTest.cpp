#include <gtest/gtest.h>

#include <optional>

#include "tests/web/WebFixture.h"

namespace {

using platform::tasks::Task;
using platform::web::MultiDriver;
using platform::web::RequestKind;
using platform::web::WebRequestResult;
using platform::web::WebResponse;
using platform::web::WebSettings;
using web_test::PackageBytes;
using web_test::PackagePath;
using namespace std::chrono_literals;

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

TEST_F(WebFaultsTest, DrippingFastEnoughKeepsTheAttemptAlive) {
    // About 250 bytes a second, several windows long.
    Serve({"drip=4"});
    WebSettings settings = StallSettings();
    settings.StallBytesPerSecond = 50;
    auto response = Await(Client(settings).GetAsync(Url(PackagePath), {RequestKind::Content}));
    EXPECT_EQ(response.Text(), PackageBytes());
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

// A package on a slow link may take as long as it needs while it keeps moving; service answers
// and reports keep their deadline, and a content deadline applies only when set.
TEST_F(WebFaultsTest, OnlyContentRequestsRunPastTheDeadline) {
    struct Case {
        const char* Name;
        RequestKind Kind;
        std::optional<std::chrono::milliseconds> ContentDeadline;
        bool Arrives;
    };
    Serve({"drip=2"});
    for (const Case& c : {Case{"Api", RequestKind::Api, std::nullopt, false},
                          Case{"Report", RequestKind::Report, std::nullopt, false},
                          Case{"Content", RequestKind::Content, std::nullopt, true},
                          Case{"ContentWithItsOwnDeadline", RequestKind::Content, 500ms, false}}) {
        WebSettings settings = StallSettings();
        settings.StallBytesPerSecond = 1;
        settings.Deadline = 500ms;
        settings.ContentDeadline = c.ContentDeadline;
        auto failure = FailureOf(Client(settings).GetAsync(Url(PackagePath), {c.Kind}));
        EXPECT_EQ(!failure.has_value(), c.Arrives) << c.Name;
        if (failure) {
            EXPECT_NE(failure->Error().find("timed out"), std::string::npos)
                << c.Name << ": " << failure->Error();
        }
    }
}

// libcurl's own calls, except that the call the test breaks returns its failure once, without
// running.
class BreakableDriver final : public MultiDriver {
public:
    enum class Call { Perform, Poll };

    void BreakOnce(Call call, CURLMcode failure) {
        _broken = call;
        _failure = failure;
    }
    CURLMcode Perform(CURLM* multi, int* stillRunning) override {
        return TakeBreak(Call::Perform) ? _failure : MultiDriver::Curl().Perform(multi, stillRunning);
    }
    CURLMcode Poll(CURLM* multi, int timeoutMs, int* ready) override {
        return TakeBreak(Call::Poll) ? _failure : MultiDriver::Curl().Poll(multi, timeoutMs, ready);
    }

private:
    bool TakeBreak(Call call) {
        if (_broken != call) return false;
        _broken.reset();
        return true;
    }

    std::optional<Call> _broken;
    CURLMcode _failure = CURLM_OK;
};

// After a failed perform or poll nothing in the multi handle moves again, nor does a timeout
// fire: the running requests must fail for the retry ladder, and later ones must work.
TEST_F(WebFaultsTest, BrokenDriverFailsTheRunningRequestsAndLaterOnesRunInAFreshHandle) {
    struct Case {
        BreakableDriver::Call Call;
        CURLMcode Failure;
        const char* Name;
    };
    BreakableDriver driver;
    for (const Case& c : {Case{BreakableDriver::Call::Perform, CURLM_INTERNAL_ERROR, "curl_multi_perform"},
                          Case{BreakableDriver::Call::Poll, CURLM_UNRECOVERABLE_POLL, "curl_multi_poll"}}) {
        // Both requests would be answered a second later, had the driver kept working.
        Serve({"delay=1000:2"});
        auto& web = Client(TrustingSettings(), driver);
        auto first = web.GetAsync(Url(PackagePath));
        auto second = web.GetAsync(Url(PackagePath), {RequestKind::Content});
        ASSERT_TRUE(RunUntil([&] { return _server->RequestCount(PackagePath) == 2u; })) << c.Name;
        driver.BreakOnce(c.Call, c.Failure);

        const std::string expected = std::string("Request aborted: the web client's driver failed in ") +
                                     c.Name + ": " + curl_multi_strerror(c.Failure);
        for (auto* task : {&first, &second}) {
            auto failure = FailureOf(std::move(*task));
            ASSERT_TRUE(failure.has_value()) << c.Name;
            EXPECT_EQ(failure->Result(), WebRequestResult::ConnectionError) << c.Name;
            EXPECT_EQ(failure->Error(), expected);
        }
        EXPECT_EQ(web.RunningCount(), 0u);
        EXPECT_EQ(Await(web.GetAsync(Url(PackagePath))).Text(), PackageBytes()) << c.Name;
    }
    _web.reset();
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

// An error page is only ever told (logged, reported), so the failure keeps a bounded start of
// it, and the transfer stops there instead of receiving the rest to throw it away.
TEST_F(WebFaultsTest, ErrorBodyIsKeptToItsCapAndCutWithAMarker) {
    struct Case {
        const char* Fault;
        RequestKind Kind;
        const char* Marker;
    };
    const std::string kept(platform::web::ErrorTextCap, 'x');
    for (const Case& c :
         {Case{"errorbody=5242880", RequestKind::Api, "... [cut at 65536 of 5242880 bytes]"},
          Case{"errorbody=5242880", RequestKind::Content, "... [cut at 65536 of 5242880 bytes]"},
          Case{"errorstream=5242880", RequestKind::Content,
               "... [cut at 65536 of an unknown number of bytes]"},
          Case{"errorbody=65536", RequestKind::Content, ""}}) {
        Serve({c.Fault});
        auto failure = FailureOf(Client().GetAsync(Url(PackagePath), {c.Kind}));
        ASSERT_TRUE(failure.has_value()) << c.Fault;
        EXPECT_EQ(failure->Result(), WebRequestResult::ProtocolError) << c.Fault;
        EXPECT_EQ(failure->ResponseCode(), 500) << c.Fault;
        EXPECT_EQ(failure->Error(), "HTTP/1.1 500 Internal Server Error") << c.Fault;
        ASSERT_TRUE(failure->Text().has_value()) << c.Fault;
        EXPECT_EQ(failure->Text()->size(), kept.size() + std::string_view(c.Marker).size()) << c.Fault;
        EXPECT_EQ(*failure->Text(), kept + c.Marker) << c.Fault;
        EXPECT_EQ(failure->Message(), failure->Error() + "\n" + *failure->Text()) << c.Fault;
    }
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
