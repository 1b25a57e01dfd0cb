/*
 * Picks which cases a sweep visits, reading the environment variable again on each call, and
 * prints a suite's figures as one line on standard output, flushed at once.
 */
#include "tests/reliability/Reliability.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testing_support {

bool FullSweep() {
    const char* form = std::getenv("LAUNCHER_RELIABILITY");
    return form != nullptr && std::string_view(form) == "full";
}

std::vector<std::size_t> SweepIndices(std::size_t count, std::size_t quick) {
    std::vector<std::size_t> indices;
    if (count == 0) return indices;
    if (FullSweep() || quick >= count) {
        for (std::size_t i = 0; i < count; ++i) indices.push_back(i);
        return indices;
    }
    // With quick at 1 the division below would be by zero, so index 0 stands alone.
    if (quick <= 1) return {0};
    for (std::size_t step = 0; step < quick; ++step) {
        // Integer division rounds down: count 10 and quick 4 give 0, 3, 6 and 9, ending on count -
        // 1.
        const std::size_t index = step * (count - 1) / (quick - 1);
        if (indices.empty() || indices.back() != index) indices.push_back(index);
    }
    return indices;
}

void Report(std::string_view suite, std::size_t trials, std::size_t failures, std::string_view holds) {
    std::printf("reliability | %.*s | %zu trials | %zu failures | %.*s\n", static_cast<int>(suite.size()),
                suite.data(), trials, failures, static_cast<int>(holds.size()), holds.data());
    std::fflush(stdout);
}

}  // namespace testing_support
