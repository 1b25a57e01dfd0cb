// RetryLadder: the failure policy of one network operation of the launch (the version request,
// a package download).
//
// The ladder stands on the operation's failure count, which it holds by reference (the launch
// log reads the same count for its lines). Making a ladder starts a new operation: the count
// goes back to 0. The rung a failure meets follows from the count when it comes:
//
//   count            rung       the failure is            then
//   0 .. 3           Automatic  logged as a warning       Climb
//   4 .. 10          Panel      logged as an error        Climb
//   11 and above     Restart    not logged: the app restarts, and the operation ends if the
//                               restart returns
//
// ClimbAsync raises the count by one and waits as the raised count's rung says: on Automatic it
// shows the retry status with the new count and waits AutomaticRetryDelay of frame time; on Panel
// or Restart it shows the retry panel, waits for the player's press, then shows the retry status.
// So there are three automatic retries one second apart, then retries that wait for the player,
// and the twelfth failure in a row restarts. An answer that is wrong rather than failed (an empty
// or mismatched download) climbs without meeting the Restart rung, so it stays behind the panel
// for as long as the player presses retry.
//
// Raise is the one place the count changes; in development builds it logs every change of rung.
// Main thread only; a ladder lives in the coroutine frame of its operation.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/tasks/Task.h"

namespace game::launcher {

class RetryLadder {
public:
    enum class Rung { Automatic, Panel, Restart };

    static constexpr std::int32_t AutomaticRetries = 3;
    // The highest count at which a failure still waits behind the panel.
    static constexpr std::int32_t LastPanelRetry = 10;
    static constexpr std::chrono::milliseconds AutomaticRetryDelay{1000};

    // How the ladder reaches the launch screen.
    struct Screen {
        void (*ShowStatus)(const std::string& text);
        // Shows the retry panel; completes when the player presses retry.
        platform::tasks::Task<void> (*AwaitRetryPressAsync)();
    };

    // `retryStatus` is a "{0}" format that takes the count (it must outlive the ladder).
    RetryLadder(std::int32_t& count, const char* retryStatus, Screen screen) noexcept;

    // The rung the next failure meets.
    Rung Current() const noexcept { return RungOf(_count); }

    platform::tasks::Task<void> ClimbAsync();
    // The next climb onto an automatic rung waits `wait` instead of AutomaticRetryDelay (what a
    // version service that sheds load asks, RetryAfter.h); once, then the fixed delay again.
    void WaitNextAutomaticRetry(std::chrono::milliseconds wait) noexcept { _nextAutomaticWait = wait; }

private:
    static Rung RungOf(std::int32_t count) noexcept;
    void Raise();

    std::int32_t& _count;
    const char* _retryStatus;
    Screen _screen;
    std::optional<std::chrono::milliseconds> _nextAutomaticWait;
};

}  // namespace game::launcher
