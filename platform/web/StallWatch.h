// StallWatch: the stall rule of one attempt, judged against a clock the caller reads.
//
// An attempt has stalled at time t when its window has run for at least `window` and fewer
// than `bytesPerSecond` bytes per second, that is fewer than bytesPerSecond * window bytes,
// moved during (t - window, t]. Bytes in either direction count (request body, response head
// and body), and a silent wait for the answer counts as moving nothing.
//
// The owner reports the attempt's running total of bytes moved whenever it looks (Observe) and
// starts the window when a request goes out (Start; again for each redirect hop). A total is
// timed at the moment it is reported, so a rule checked every few milliseconds is late by at
// most that much and never early. Samples closer together than Granularity share one slot,
// which bounds the memory to window / Granularity slots and delays a verdict by at most
// Granularity. Before Start the watch never reports a stall (connecting has its own timeout).
// Not thread safe; one watch per attempt.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

namespace platform::web::detail {

class StallWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds Granularity{50};

    // `window` and `bytesPerSecond` must be positive (WebSettings checks them).
    StallWatch(std::chrono::milliseconds window, std::uint64_t bytesPerSecond) noexcept;

    // The window starts now, over `moved` bytes already counted.
    void Start(Clock::time_point now, std::uint64_t moved);
    // `moved` is the running total, never less than the last one reported.
    void Observe(Clock::time_point now, std::uint64_t moved);

    bool IsStarted() const noexcept { return !_samples.empty(); }
    // The moment the attempt counts as stalled unless more bytes move first; the far future
    // before Start.
    Clock::time_point Deadline() const noexcept;
    bool IsStalled(Clock::time_point now) const noexcept { return now >= Deadline(); }
    // What a stalled attempt fails with: "Operation too slow. Less than 64 bytes/sec
    // transferred the last 30 seconds" (whole seconds, rounded up).
    std::string Verdict() const;

private:
    struct Sample {
        Clock::time_point Opened;  // when this slot took its first total
        Clock::time_point At;      // when it took its latest
        std::uint64_t Moved;
    };
    void DropPassed();

    std::chrono::milliseconds _window;
    std::uint64_t _bytesPerSecond;
    std::uint64_t _need;
    std::deque<Sample> _samples;
};

}  // namespace platform::web::detail
