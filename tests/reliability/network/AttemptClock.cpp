/*
 * Runs a launch frame by frame and turns what each frame left behind into attempt durations and a
 * list of status lines. RunUntil calls Sample after each frame; Sample compares the attempt lines
 * logged so far with the count it last saw, and opens or closes the single attempt kept in _open
 * and _openedAt. Frames run outside RunUntil are not sampled.
 */
#include "tests/reliability/network/AttemptClock.h"

#include "launcher/GameLauncher.h"

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

bool BootEnded() {
    using game::launcher::BootOutcome;
    const auto outcome = game::launcher::GameLauncher::Outcome();
    return outcome == BootOutcome::Started || outcome == BootOutcome::Failed;
}

}  // namespace

AttemptClock::AttemptClock(LaunchWorld& world, std::string attemptPrefix, std::function<bool()> begun)
    : _world(world), _attemptPrefix(std::move(attemptPrefix)), _begun(std::move(begun)) {}

bool AttemptClock::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds budget) {
    const auto deadline = Clock::now() + budget;
    do {
        if (Clock::now() >= deadline) return false;
        const auto frameStart = Clock::now();
        _world.Engine().RunFrame();
        Sample(frameStart);
    } while (!done());
    return true;
}

std::vector<std::string> AttemptClock::AttemptLines() {
    std::vector<std::string> lines;
    for (const auto& line : _world.Lines())
        if (line.starts_with("warning " + _attemptPrefix) || line.starts_with("error " + _attemptPrefix))
            lines.push_back(line);
    return lines;
}

void AttemptClock::Sample(Clock::time_point frameStart) {
    if (const auto status = _world.StatusLine(); status && (_statuses.empty() || _statuses.back() != *status))
        _statuses.push_back(*status);
    if (!_begun()) return;
    const std::size_t lines = AttemptLines().size();
    // New lines count once per frame, however many there are. A frame that logs one while no
    // attempt is open still sets this, which keeps it from opening an attempt below.
    const bool ended = lines > _linesSeen || (BootEnded() && _open);
    _linesSeen = lines;
    if (ended && _open) {
        _attempts.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - _openedAt));
        _open = false;
        return;
    }
    if (!_open && !ended && !BootEnded() && _world.Web().RunningCount() > 0) {
        _open = true;
        _openedAt = frameStart;
    }
}

}  // namespace testing_support
