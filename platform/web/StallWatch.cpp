#include "platform/web/StallWatch.h"

namespace platform::web::detail {

StallWatch::StallWatch(std::chrono::milliseconds window, std::uint64_t bytesPerSecond) noexcept
    : _window(window),
      _bytesPerSecond(bytesPerSecond),
      _need((bytesPerSecond * static_cast<std::uint64_t>(window.count()) + 999) / 1000) {}

void StallWatch::Start(Clock::time_point now, std::uint64_t moved) {
    _samples.clear();
    _samples.push_back(Sample{now, now, moved});
}

void StallWatch::Observe(Clock::time_point now, std::uint64_t moved) {
    if (_samples.empty() || moved <= _samples.back().Moved) return;
    Sample& last = _samples.back();
    if (now - last.Opened < Granularity) {
        last.At = now;
        last.Moved = moved;
    } else {
        _samples.push_back(Sample{now, now, moved});
    }
    DropPassed();
}

// A slot whose total is `need` or more behind the latest one can never again be the start of a
// too-slow window, since the total only grows.
void StallWatch::DropPassed() {
    const std::uint64_t latest = _samples.back().Moved;
    while (latest - _samples.front().Moved >= _need) _samples.pop_front();
}

StallWatch::Clock::time_point StallWatch::Deadline() const noexcept {
    if (_samples.empty()) return Clock::time_point::max();
    return _samples.front().At + _window;
}

std::string StallWatch::Verdict() const {
    return "Operation too slow. Less than " + std::to_string(_bytesPerSecond) +
           " bytes/sec transferred the last " +
           std::to_string(std::chrono::ceil<std::chrono::seconds>(_window).count()) + " seconds";
}

}  // namespace platform::web::detail
