// Watchdog: ends the test process with a message when a step that must never block does block.
//
// A regression that makes a call wait forever (opening a FIFO for reading waits for a writer) would
// otherwise hang the whole suite. Armed around such a step, the watchdog prints "watchdog: <what>
// did not return within <seconds> s" to the standard error and ends the process with exit status 1
// when the step has not ended by then. The limit is generous, many times what the step takes, and
// is no timed assertion: a passing step never comes near it and says nothing about speed.
//
// Uses SIGALRM, so one watchdog at a time per process, armed and disarmed on the same thread.
// Disarmed by its destructor.
#pragma once

#include <string_view>

namespace testing_support {

class Watchdog {
public:
    Watchdog(std::string_view what, unsigned seconds);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
};

}  // namespace testing_support
