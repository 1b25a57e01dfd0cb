// The stall rule, with time driven exactly: the watch alone over a table of byte schedules, and
// a real transfer to the dev server in a transfer set whose clock the test holds.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/web/StallWatch.h"
#include "platform/web/Transfer.h"
#include "tests/web/WebFixture.h"

namespace {

using platform::web::MultiDriver;
using platform::web::WebRequestException;
using platform::web::WebRequestResult;
using platform::web::WebSettings;
using platform::web::detail::RequestPlan;
using platform::web::detail::StallWatch;
using platform::web::detail::Transfer;
using platform::web::detail::TransferSet;
using web_test::PackagePath;
using namespace std::chrono_literals;

// Total bytes moved, reported at a moment after the window started.
struct Report {
    std::chrono::milliseconds At;
    std::uint64_t Moved;
};

// Reports `step` bytes more every `every`, from `every` up to `until`.
std::vector<Report> Steady(std::uint64_t step, std::chrono::milliseconds every,
                           std::chrono::milliseconds until) {
    std::vector<Report> reports;
    for (auto at = every; at <= until; at += every)
        reports.push_back({at, step * static_cast<std::uint64_t>(at / every)});
    return reports;
}

struct WatchCase {
    const char* Name;
    std::vector<Report> Reports;
    // The first millisecond at which the watch calls the attempt stalled; none within 10 s.
    std::optional<std::chrono::milliseconds> StalledAt;
};

// One second, 100 bytes per second: a window needs 100 bytes.
TEST(StallWatch, EndsAnAttemptExactlyWhenItsLastWindowMovedTooLittle) {
    const std::vector<WatchCase> cases = {
        {"SilentFromTheStart", {}, 1000ms},
        {"JustTooFewBytesInTheFirstWindow", {{300ms, 99}}, 1000ms},
        {"EnoughBytesThenSilence", {{300ms, 100}}, 1300ms},
        {"ABurstCarriesOnlyItsOwnWindow", {{200ms, 5000}}, 1200ms},
        {"SilenceAfterAMovingStart", {{500ms, 60}, {900ms, 120}, {1400ms, 200}}, 1900ms},
        {"DrippingHalfTheRate", Steady(5, 100ms, 10s), 1000ms},
        {"DrippingTheRate", Steady(10, 100ms, 10s), std::nullopt},
        {"DrippingTheRateInTinySteps", Steady(1, 10ms, 10s), std::nullopt},
        {"DrippingTheRateInRareLumps", Steady(50, 500ms, 10s), std::nullopt},
        {"DrippingTheRateThenSilence", Steady(10, 100ms, 3s), 3100ms},
    };
    const StallWatch::Clock::time_point start{1h};
    for (const auto& c : cases) {
        StallWatch watch(1s, 100);
        watch.Start(start, 0);
        std::optional<std::chrono::milliseconds> stalledAt;
        auto next = c.Reports.begin();
        for (auto at = 0ms; at <= 10s && !stalledAt; at += 1ms) {
            for (; next != c.Reports.end() && next->At == at; ++next) watch.Observe(start + at, next->Moved);
            if (watch.IsStalled(start + at)) stalledAt = at;
        }
        EXPECT_EQ(stalledAt, c.StalledAt) << c.Name;
    }
}

TEST(StallWatch, NeverStallsBeforeTheRequestGoesOutAndRestartsWithEachRequest) {
    const StallWatch::Clock::time_point start{1h};
    StallWatch watch(1s, 100);
    watch.Observe(start, 10);
    EXPECT_FALSE(watch.IsStalled(start + 1h));

    watch.Start(start, 10);
    EXPECT_EQ(watch.Deadline(), start + 1s);
    watch.Start(start + 700ms, 10);
    EXPECT_EQ(watch.Deadline(), start + 1700ms);
    EXPECT_EQ(watch.Verdict(), "Operation too slow. Less than 100 bytes/sec transferred the last 1 seconds");
}

// libcurl's own calls, with the poll timeouts asked for kept.
class RecordingDriver final : public MultiDriver {
public:
    CURLMcode Perform(CURLM* multi, int* stillRunning) override {
        return MultiDriver::Curl().Perform(multi, stillRunning);
    }
    CURLMcode Poll(CURLM* multi, int timeoutMs, int* ready) override {
        Timeouts.push_back(timeoutMs);
        return MultiDriver::Curl().Poll(multi, timeoutMs, ready);
    }
    std::vector<int> Timeouts;
};

class StallRuleTest : public web_test::WebFixture {
protected:
    static constexpr std::chrono::seconds Window{2};

    StallRuleTest() : _transfers(_driver, [this] { return _now; }) {}

    // Pumps in real time, with the test's clock standing still, until the silent server holds
    // the request; from that pump on the window runs.
    std::shared_ptr<Transfer> StartSilentRequest() {
        Serve({"stall"});
        WebSettings settings = TrustingSettings();
        settings.StallTime = Window;
        settings.StallBytesPerSecond = 100;
        auto transfer = std::make_shared<Transfer>(
            settings, RequestPlan{Url(PackagePath), std::nullopt, platform::web::RequestKind::Api});
        _transfers.Add(transfer);
        for (int pump = 0; pump < 20'000 && _server->RequestCount(PackagePath) == 0; ++pump) {
            _transfers.Wait(5ms);
            _transfers.Perform();
        }
        EXPECT_EQ(_server->RequestCount(PackagePath), 1u);
        return transfer;
    }

    RecordingDriver _driver;
    StallWatch::Clock::time_point _now{1h};
    TransferSet _transfers;
};

TEST_F(StallRuleTest, SilentServerEndsTheAttemptWhenTheWindowHasPassed) {
    const auto start = _now;
    auto transfer = StartSilentRequest();

    _now = start + Window - 1ms;
    _transfers.Perform();
    EXPECT_EQ(transfer->GetState(), Transfer::State::Running);
    EXPECT_EQ(_transfers.Count(), 1u);

    _now = start + Window;
    _transfers.Perform();
    ASSERT_EQ(transfer->GetState(), Transfer::State::Finished);
    EXPECT_EQ(_transfers.Count(), 0u);
    try {
        transfer->TakeResult();
        ADD_FAILURE() << "a stalled attempt must fail";
    } catch (const WebRequestException& failure) {
        EXPECT_EQ(failure.Result(), WebRequestResult::ConnectionError);
        EXPECT_EQ(failure.Error(),
                  "Operation too slow. Less than 100 bytes/sec transferred the last 2 seconds");
        EXPECT_FALSE(failure.ResponseHeaders().has_value());
    }
    // The server sees the client leave instead of holding the request to its cap.
    EXPECT_TRUE(RunUntil([&] { return Printed("no answer (fault: stall)"); }));
}

TEST_F(StallRuleTest, WaitSleepsNoLongerThanTheNearestStallDeadline) {
    const auto start = _now;
    auto transfer = StartSilentRequest();

    _now = start + Window - 300ms;
    _transfers.Wait(10s);
    _now = start + Window - 300us;
    _transfers.Wait(10s);
    _now = start + Window + 1s;
    _transfers.Wait(10s);
    const std::vector<int> last(_driver.Timeouts.end() - 3, _driver.Timeouts.end());
    EXPECT_EQ(last, (std::vector<int>{300, 1, 0}));
    EXPECT_EQ(transfer->GetState(), Transfer::State::Running) << "only a pump ends an attempt";
}

}  // namespace
