#include "launcher/RetryAfter.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "platform/web/WebRequestException.h"

namespace game::launcher {

namespace {

constexpr std::int64_t TooManyRequests = 429;
constexpr std::int64_t ServiceUnavailable = 503;

std::optional<std::int64_t> WholeSeconds(const std::string& text) {
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size() ||
        seconds < 0)
        return std::nullopt;
    // A number too large for 64 bits is a very long wait: the cap takes it.
    return error == std::errc::result_out_of_range ? MaxRetryAfter.count() : seconds;
}

}  // namespace

std::optional<std::chrono::milliseconds> RetryAfterWait(const platform::web::WebRequestException& failure,
                                                        double unit) {
    const std::int64_t status = failure.ResponseCode();
    if ((status != TooManyRequests && status != ServiceUnavailable) || !failure.ResponseHeaders())
        return std::nullopt;
    const auto header = platform::web::FindHeader(*failure.ResponseHeaders(), "Retry-After");
    if (!header) return std::nullopt;
    std::string text = *header;
    text.erase(0, text.find_first_not_of(" \t"));
    text.erase(text.find_last_not_of(" \t") + 1);
    const auto seconds = WholeSeconds(text);
    if (!seconds) return std::nullopt;
    const double capped =
        static_cast<double>(std::min<std::int64_t>(*seconds, MaxRetryAfter.count())) * 1000.0;
    const double spread = 1.0 + RetryAfterSpread * std::clamp(unit, 0.0, 1.0);
    return std::chrono::milliseconds(static_cast<std::int64_t>(capped * spread));
}

}  // namespace game::launcher
