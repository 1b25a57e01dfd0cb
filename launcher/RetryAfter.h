// RetryAfter: how long the version check's next automatic retry waits when the version service
// sheds load. After an outage every device would retry on the same fixed second; a 429 or 503
// answer that carries "Retry-After: <seconds>" instead makes the automatic rungs wait that long,
// capped at MaxRetryAfter, and up to a fifth longer at random, so the fleet's retries spread out.
// Without the header (or with an HTTP-date, or anything but whole seconds) the ladder's fixed
// 1000 ms stays, as does every other failure's wait. The panel rungs are unchanged: they wait for
// the player. Pure functions; any thread.
#pragma once

#include <chrono>
#include <optional>

namespace platform::web {
class WebRequestException;
}

namespace game::launcher {

inline constexpr std::chrono::seconds MaxRetryAfter{300};
inline constexpr double RetryAfterSpread = 0.2;

// The wait `failure` asks for, or none when it asks for none. `unit` is a number from 0 to 1
// (drawn at random by the caller): the wait is the header's seconds, capped, times (1 + 0.2 unit).
std::optional<std::chrono::milliseconds> RetryAfterWait(const platform::web::WebRequestException& failure,
                                                        double unit);

}  // namespace game::launcher
