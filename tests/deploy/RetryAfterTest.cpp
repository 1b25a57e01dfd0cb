// The wait a shedding version service asks of the automatic retries, and the install id a device
// keeps in its preferences.
#include <gtest/gtest.h>

#include "launcher/InstallId.h"
#include "launcher/RetryAfter.h"
#include "packages/RolloutBucket.h"
#include "platform/engine/FileSystem.h"
#include "platform/engine/Log.h"
#include "platform/engine/Preferences.h"
#include "platform/web/WebRequestException.h"
#include "tests/engine/TestEngine.h"

namespace {

using namespace std::chrono_literals;
using game::launcher::RetryAfterWait;
using platform::web::WebRequestException;
using platform::web::WebRequestResult;

// One response and the wait expected from it, where nullopt means that no wait is given. In the
// rows, Unit stretches the capped wait by up to a fifth: 10 s with Unit 0.5 becomes 10 * 1.1 = 11
// s, and 600 s with Unit 1.0 is first cut to 300 s and then stretched to 360 s, past the cap.
struct Shedding {
    const char* Name;
    std::int64_t Status;
    std::optional<std::string> Header;
    double Unit;
    std::optional<std::chrono::milliseconds> Wait;
};

class RetryAfter : public testing::TestWithParam<Shedding> {};

TEST_P(RetryAfter, WaitsWhatTheServiceAsksCappedAndSpread) {
    const Shedding& c = GetParam();
    platform::web::HeaderList headers = {{"Content-Type", "text/plain"}};
    // Without a Header value the list still holds Content-Type, so that row tests a response that
    // has headers but lacks this one.
    if (c.Header) headers.push_back({"retry-after", *c.Header});
    const WebRequestException failure(WebRequestResult::ProtocolError, "HTTP error", c.Status, "busy",
                                      headers);
    // Compares optionals, so a wait of 0 ms and no wait at all are different results; the "0" row
    // must give the former.
    EXPECT_EQ(RetryAfterWait(failure, c.Unit), c.Wait);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RetryAfter,
    testing::Values(Shedding{"ServiceUnavailable", 503, "120", 0.0, 120'000ms},
                    Shedding{"TooManyRequests", 429, "7", 0.0, 7'000ms},
                    Shedding{"FullSpreadIsAFifthLonger", 503, "10", 1.0, 12'000ms},
                    Shedding{"HalfSpread", 503, "10", 0.5, 11'000ms},
                    Shedding{"CappedAtFiveMinutes", 503, "86400", 0.0, 300'000ms},
                    Shedding{"CappedThenSpread", 503, "600", 1.0, 360'000ms},
                    Shedding{"HugeNumberIsCapped", 503, "99999999999999999999999", 0.0, 300'000ms},
                    Shedding{"SpacesAroundTheNumber", 503, " 30 ", 0.0, 30'000ms},
                    Shedding{"ZeroIsAnImmediateRetry", 503, "0", 1.0, 0ms},
                    Shedding{"NoHeaderKeepsTheFixedWait", 503, std::nullopt, 0.0, std::nullopt},
                    Shedding{"HttpDateKeepsTheFixedWait", 503, "Wed, 21 Oct 2026 07:28:00 GMT", 0.0,
                             std::nullopt},
                    Shedding{"NegativeKeepsTheFixedWait", 503, "-5", 0.0, std::nullopt},
                    Shedding{"FractionKeepsTheFixedWait", 503, "1.5", 0.0, std::nullopt},
                    Shedding{"OtherStatusIgnoresTheHeader", 500, "120", 0.0, std::nullopt},
                    Shedding{"NotFoundIgnoresTheHeader", 404, "120", 0.0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.Name); });

// The parameterised cases run as Answers/RetryAfter, so this plain test can share the name. Here
// the failure has no header list at all and status 0.
TEST(RetryAfter, AConnectionErrorHasNoWait) {
    const WebRequestException failure(WebRequestResult::ConnectionError, "refused", 0, std::nullopt,
                                      std::nullopt);
    EXPECT_EQ(RetryAfterWait(failure, 0.5), std::nullopt);
}

class InstallIdKept : public testing::Test {
protected:
    // Each call builds new Preferences over the same folder, which stands for another launch of
    // the launcher on one device.
    platform::engine::Preferences Load() {
        return {platform::engine::RealFileSystem(), _folder.Path(), _log};
    }

    testing_support::TemporaryFolder _folder;
    platform::engine::Log _log;
};

TEST_F(InstallIdKept, MadeOnceAndReadBackByLaterLaunches) {
    auto first = Load();
    const std::string id = game::launcher::InstallId(first, _log);
    EXPECT_EQ(id.size(), 32u);
    // The first object is still alive here and the test never saves it, so the id can match only
    // if InstallId itself stored it.
    auto later = Load();
    EXPECT_EQ(game::launcher::InstallId(later, _log), id);
}

TEST_F(InstallIdKept, AValueThatIsNotAnIdIsReplaced) {
    auto damaged = Load();
    damaged.SetString(game::packages::InstallIdPreferenceKey, "../../etc");
    // The bad value has to be saved, or the next Load would find no id and the test would only
    // repeat the first-launch case.
    damaged.Save();
    auto next = Load();
    const std::string id = game::launcher::InstallId(next, _log);
    EXPECT_NE(id, "../../etc");
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    // A third load shows that the replacement was stored and not merely returned.
    auto after = Load();
    EXPECT_EQ(after.GetString(game::packages::InstallIdPreferenceKey, ""), id);
}

}  // namespace
