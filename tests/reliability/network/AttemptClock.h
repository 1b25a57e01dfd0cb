// AttemptClock: runs a launch's frames and measures, in real time, how long each attempt of one
// ladder took, with the launch screen's status line as it changed.
//
// An attempt opens at the first frame after the previous one ended (or after `begun` first held)
// in which a web request runs, timed from the start of that frame, and ends at the frame that
// logs its attempt line (a warning or an error beginning with `attemptPrefix`) or, when the boot
// ends without one, at that frame. A report sent for an error line may open the next attempt
// early; the measure then errs on the long side, never the short one.
//
// Main thread of the test, as the world it drives.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/launcher/LaunchWorld.h"

namespace testing_support {

class AttemptClock {
public:
    AttemptClock(LaunchWorld& world, std::string attemptPrefix, std::function<bool()> begun);

    // Runs at least one frame (the first one runs a fresh launcher's start hook, which replaces an
    // earlier launch's outcome), then frames until `done` holds or `budget` of real time has
    // passed; false on the budget.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds budget);

    const std::vector<std::chrono::milliseconds>& Attempts() const noexcept { return _attempts; }
    // The attempt lines so far as "<level> <text>".
    std::vector<std::string> AttemptLines();
    // Every status line shown, each change once, in order.
    const std::vector<std::string>& Statuses() const noexcept { return _statuses; }

private:
    void Sample(std::chrono::steady_clock::time_point frameStart);

    LaunchWorld& _world;
    std::string _attemptPrefix;
    std::function<bool()> _begun;
    std::size_t _linesSeen = 0;
    bool _open = false;
    std::chrono::steady_clock::time_point _openedAt;
    std::vector<std::chrono::milliseconds> _attempts;
    std::vector<std::string> _statuses;
};

}  // namespace testing_support
