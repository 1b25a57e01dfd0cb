// The player's download line, written to a real pseudo-terminal and to a pipe, from reports made
// into a progress signal as the package fetch makes them.
#include "tools/launcher/DownloadLine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using game::launcher::DownloadProgress;
using game::player::DownloadLine;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

// Where the line goes: the writing end as a stream, the reading end as a descriptor.
class Output {
public:
    explicit Output(bool terminal) {
        int ends[2];
        if (terminal) {
            if (::openpty(&ends[0], &ends[1], nullptr, nullptr, nullptr) != 0)
                throw std::runtime_error("cannot open a pseudo-terminal");
            termios mode{};
            ::tcgetattr(ends[1], &mode);
            ::cfmakeraw(&mode);  // bytes as written: no "\n" to "\r\n"
            ::tcsetattr(ends[1], TCSANOW, &mode);
        } else if (::pipe(ends) != 0) {
            throw std::runtime_error("cannot open a pipe");
        }
        _reader = ends[0];
        _writer = ::fdopen(ends[1], "w");
        ::fcntl(_reader, F_SETFL, O_NONBLOCK);
    }
    ~Output() {
        std::fclose(_writer);
        ::close(_reader);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    std::FILE* Writer() const noexcept { return _writer; }

    std::string ReadAll() const {
        std::string text;
        char buffer[4096];
        for (int reads = 0; reads < 1000; ++reads) {
            const ssize_t got = ::read(_reader, buffer, sizeof buffer);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

private:
    int _reader = -1;
    std::FILE* _writer = nullptr;
};

struct Case {
    const char* Name;
    std::function<void(DownloadProgress&)> Reports;
    // Each line's draws, in order; every line ends (all its bytes in, or the line's end).
    std::vector<std::vector<std::string>> OnTerminal;
};

// The bytes a terminal gets: each draw from the start of the line, erasing what a longer draw left.
std::string TerminalBytes(const std::vector<std::vector<std::string>>& lines) {
    std::string bytes;
    for (const auto& draws : lines) {
        for (const auto& draw : draws) bytes += "\r" + draw + "\x1b[K";
        bytes += "\n";
    }
    return bytes;
}

const Case Cases[] = {
    {"one module in steps",
     [](DownloadProgress& progress) {
         progress.Expect("Game.Core", 300 * KiB);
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
         progress.Expect("Game.Main", 2 * MiB);
         progress.Advance("Game.Main", 1 * MiB);
     },
     {{"downloading Game.Core   0% (0 of 100 KiB)", "downloading Game.Core 100% (100 of 100 KiB)"},
      {"downloading Game.Main   0% (0.0 of 2.0 MiB)", "downloading Game.Main  50% (1.0 of 2.0 MiB)"}}},
    {"an attempt that starts over stays on its line",
     [](DownloadProgress& progress) {
         progress.Expect("Game.Core", 200 * KiB);
         progress.Advance("Game.Core", 100 * KiB);
         progress.Advance("Game.Core", 0);
     },
     {{"downloading Game.Core   0% (0 of 200 KiB)", "downloading Game.Core  50% (100 of 200 KiB)",
       "downloading Game.Core   0% (0 of 200 KiB)"}}},
    {"no length: the bytes only",
     [](DownloadProgress& progress) {
         progress.Expect("Game.Main", std::nullopt);
         progress.Advance("Game.Main", 512 * KiB);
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
