#include "launcher/RetryLadder.h"

#include <fmt/format.h>

#include "platform/engine/Engine.h"
#include "platform/tasks/Delay.h"

namespace game::launcher {

#ifdef ENV_DEV
namespace {

const char* ToString(RetryLadder::Rung rung) noexcept {
    switch (rung) {
        case RetryLadder::Rung::Automatic:
            return "Automatic";
        case RetryLadder::Rung::Panel:
            return "Panel";
        case RetryLadder::Rung::Restart:
            return "Restart";
    }
    return "?";
}

}  // namespace
#endif

RetryLadder::RetryLadder(std::int32_t& count, const char* retryStatus, Screen screen) noexcept
    : _count(count), _retryStatus(retryStatus), _screen(screen) {
    _count = 0;
}

RetryLadder::Rung RetryLadder::RungOf(std::int32_t count) noexcept {
    if (count <= AutomaticRetries) return Rung::Automatic;
    if (count <= LastPanelRetry) return Rung::Panel;
    return Rung::Restart;
}

platform::tasks::Task<void> RetryLadder::ClimbAsync() {
    Raise();
    const std::string status = fmt::format(fmt::runtime(_retryStatus), _count);
    if (Current() == Rung::Automatic) {
        _screen.ShowStatus(status);
        const auto wait = _nextAutomaticWait.value_or(AutomaticRetryDelay);
        _nextAutomaticWait.reset();
        co_await platform::tasks::Delay(wait);
    } else {
        co_await _screen.AwaitRetryPressAsync();
        _screen.ShowStatus(status);
    }
}

void RetryLadder::Raise() {
    [[maybe_unused]] const Rung before = Current();
    ++_count;
#ifdef ENV_DEV
    if (Current() != before) {
        platform::engine::Engine::Current().GetLog().Info(fmt::format(
            "[RetryLadder] {0} -> {1} at count {2}", ToString(before), ToString(Current()), _count));
    }
#endif
}

}  // namespace game::launcher
