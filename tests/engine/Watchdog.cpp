/*
 * Arms an alarm signal whose handler prints a prepared message and ends the process. The
 * constructor fills the static buffer before it installs the handler and starts the alarm; the
 * destructor cancels the alarm before it restores the default action.
 */
#include "tests/engine/Watchdog.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace testing_support {

namespace {

// Formatted when armed: the handler may only make async-signal-safe calls.
char Message[512];
std::size_t MessageSize = 0;

void Expire(int) {
    (void)::write(STDERR_FILENO, Message, MessageSize);
    ::_exit(1);
}

}  // namespace

Watchdog::Watchdog(std::string_view what, unsigned seconds) {
    const int size = std::snprintf(Message, sizeof Message, "watchdog: %.*s did not return within %u s\n",
                                   static_cast<int>(what.size()), what.data(), seconds);
    // snprintf returns the untruncated length, or a negative number on error, so the size is held
    // between 0 and 511.
    MessageSize = std::min(static_cast<std::size_t>(std::max(size, 0)), sizeof Message - 1);
    struct sigaction action {};
    action.sa_handler = Expire;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    ::alarm(seconds);
}

Watchdog::~Watchdog() {
    ::alarm(0);
    ::signal(SIGALRM, SIG_DFL);
}

}  // namespace testing_support
