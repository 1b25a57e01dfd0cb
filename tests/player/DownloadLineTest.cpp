// The player's download line, written to a real pseudo-terminal and to a pipe, from reports made
// into a progress signal as the package fetch makes them.
#include "tools/launcher/DownloadLine.h"

#include "tests/player/TerminalOutput.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using game::launcher::DownloadProgress;
using game::player::DownloadLine;
using player_test::Output;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

struct Case {
    const char* Name;
    // Run while a DownloadLine follows the signal, so the order of the calls is the order of the
    // draws.
    std::function<void(DownloadProgress&)> Reports;
    // Each line's draws, in order; every line ends (all its bytes in, or the line's end).
    std::vector<std::vector<std::string>> OnTerminal;
};

// The bytes a terminal gets: each draw from the start of the line, erasing what a longer draw left.
std::string TerminalBytes(const std::vector<std::vector<std::string>>& lines) {
    std::string bytes;
    for (const auto& draws : lines) {
        // The line {"a", "b"} becomes \ra ESC[K \rb ESC[K and a newline, without the spaces: one
        // newline per line, however many draws it has.
        for (const auto& draw : draws) bytes += "\r" + draw + "\x1b[K";
        bytes += "\n";
    }
    return bytes;
}

const Case Cases[] = {
    {"one module in steps",
     [](DownloadProgress& progress) {
         progress.Expect("Game.Core", 300 * KiB);
         // 1 KiB of 300 is a third of a percent and still shows 0%, so nothing is redrawn. The
         // repeated 300 KiB adds nothing either, and five reports give three draws.
         progress.Advance("Game.Core", 1 * KiB);
         progress.Advance("Game.Core", 150 * KiB);
         progress.Advance("Game.Core", 300 * KiB);
         progress.Advance("Game.Core", 300 * KiB);
     },
     {{"downloading Game.Core   0% (0 of 300 KiB)", "downloading Game.Core  50% (150 of 300 KiB)",
       "downloading Game.Core 100% (300 of 300 KiB)"}}},
    {"two modules, a line each",
     [](DownloadProgress& progress) {
         progress.Expect("Game.Core", 100 * KiB);
         progress.Advance("Game.Core", 100 * KiB);
         // Another module's name starts a new line. This one stops at half, so its newline comes
         // from the DownloadLine's end and not from its last byte. At 2 MiB the amounts change
         // from whole KiB to MiB with one decimal.
         progress.Expect("Game.Main", 2 * MiB);
         progress.Advance("Game.Main", 1 * MiB);
     },
     {{"downloading Game.Core   0% (0 of 100 KiB)", "downloading Game.Core 100% (100 of 100 KiB)"},
      {"downloading Game.Main   0% (0.0 of 2.0 MiB)", "downloading Game.Main  50% (1.0 of 2.0 MiB)"}}},
    {"an attempt that starts over stays on its line",
     [](DownloadProgress& progress) {
         progress.Expect("Game.Core", 200 * KiB);
         progress.Advance("Game.Core", 100 * KiB);
         // Going back to 0 is drawn like any other change; progress is not held at its highest
         // value.
         progress.Advance("Game.Core", 0);
     },
     {{"downloading Game.Core   0% (0 of 200 KiB)", "downloading Game.Core  50% (100 of 200 KiB)",
       "downloading Game.Core   0% (0 of 200 KiB)"}}},
    {"a length that comes after the start: the same line",
     [](DownloadProgress& progress) {
         progress.Expect("Game.Core", std::nullopt);
         // A second Expect for the same module keeps its line and changes only the form, from bare
         // bytes to a percentage.
         progress.Expect("Game.Core", 200 * KiB);
         progress.Advance("Game.Core", 200 * KiB);
     },
     {{"downloading Game.Core 0 KiB", "downloading Game.Core   0% (0 of 200 KiB)",
       "downloading Game.Core 100% (200 of 200 KiB)"}}},
    {"no length: the bytes only",
     [](DownloadProgress& progress) {
         progress.Expect("Game.Main", std::nullopt);
         progress.Advance("Game.Main", 512 * KiB);
         // 1536 KiB is shown as 1.5 MiB, while 512 KiB stays in KiB.
         progress.Advance("Game.Main", 1536 * KiB);
     },
     {{"downloading Game.Main 0 KiB", "downloading Game.Main 512 KiB", "downloading Game.Main 1.5 MiB"}}},
};

TEST(DownloadLine, OnATerminalEachModuleHasALineRedrawnInPlace) {
    for (const Case& test : Cases) {
        SCOPED_TRACE(test.Name);
        Output terminal(true);
        DownloadProgress progress;
        {
            // The inner scope ends the line before the output is read, so the newline of an
            // unfinished download is among the bytes compared.
            DownloadLine line(progress, terminal.Writer());
            test.Reports(progress);
        }
        EXPECT_EQ(terminal.ReadAll(), TerminalBytes(test.OnTerminal));
    }
}

TEST(DownloadLine, OffATerminalNothingIsWritten) {
    for (const Case& test : Cases) {
        SCOPED_TRACE(test.Name);
        Output pipe(false);
        DownloadProgress progress;
        {
            DownloadLine line(progress, pipe.Writer());
            // The same reports as on the terminal, so the silence comes from the kind of output
            // and not from a lack of progress.
            test.Reports(progress);
        }
        EXPECT_EQ(pipe.ReadAll(), "");
    }
}

TEST(DownloadLine, EndsFollowingWithItsLifetime) {
    Output terminal(true);
    DownloadProgress progress;
    { DownloadLine line(progress, terminal.Writer()); }
    progress.Expect("Game.Core", 100 * KiB);
    EXPECT_EQ(terminal.ReadAll(), "");
}

}  // namespace
