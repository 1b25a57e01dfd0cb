// The tools' progress line in the packer's style: on a terminal redrawn per percent, off a
// terminal a line per tenth, and nothing for work under its least size.
#include "tools/console/ProgressLine.h"

#include <gtest/gtest.h>

#include "tests/player/TerminalOutput.h"

namespace {

using player_test::Output;
using tools::console::ProgressLine;

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
// Work under 16 MiB stays silent, so the totals in these tests are chosen on either side of that.
constexpr tools::console::ProgressStyle Packing{.LeastWork = 16 * MiB, .TenthsOffTerminal = true};

// Gives all the bytes written for one run of updates. The line is destroyed before the read, so
// whatever it writes at its end is included.
std::string Packed(bool terminal, std::optional<std::uint64_t> total,
                   const std::vector<std::uint64_t>& steps) {
    Output output(terminal);
    {
        ProgressLine line("packing", total, Packing, output.Writer());
        for (const std::uint64_t done : steps) line.Update(done);
    }
    return output.ReadAll();
}

TEST(ProgressLine, OffATerminalALinePerTenthOfTheWay) {
    std::vector<std::uint64_t> steps;
    // 21 updates of 2 MiB each move 5% at a time, so every second one reaches a new tenth; the
    // start at 0 prints no line.
    for (std::uint64_t share = 0; share <= 20; ++share) steps.push_back(2 * MiB * share);
    std::string expected;
    for (int tenth = 1; tenth <= 10; ++tenth) {
        char line[64];
        // Each tenth of 40 MiB is 4 MiB, and the percentage is padded to three places.
        std::snprintf(line, sizeof line, "packing %3d%% (%.1f of 40.0 MiB)\n", tenth * 10, 4.0 * tenth);
        expected += line;
    }

    EXPECT_EQ(Packed(false, 40 * MiB, steps), expected);
}

TEST(ProgressLine, OnATerminalRedrawnInPlaceAndEnded) {
    // One byte past 16 MiB is still 50%, so four updates give three draws.
    EXPECT_EQ(Packed(true, 32 * MiB, {0, 16 * MiB, 16 * MiB + 1, 32 * MiB}),
              "\rpacking   0% (0.0 of 32.0 MiB)\x1b[K\rpacking  50% (16.0 of 32.0 MiB)\x1b[K"
              "\rpacking 100% (32.0 of 32.0 MiB)\x1b[K\n");
}

TEST(ProgressLine, ShortWorkAndWorkOfUnknownSizeOffATerminalShowNothing) {
    const struct {
        const char* Name;
        bool Terminal;
        std::optional<std::uint64_t> Total;
    } cases[] = {
        {"under the least size, on a terminal", true, 8 * MiB},
        {"under the least size, off a terminal", false, 8 * MiB},
        {"no total, off a terminal", false, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        // Steps up to 8 MiB complete the first two cases, so even finished work stays silent when
        // it is small.
        EXPECT_EQ(Packed(test.Terminal, test.Total, {0, 4 * MiB, 8 * MiB}), "");
    }
}

}  // namespace
