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
    std::string OnTerminal;
};

const Case Cases[] = {
    {"one module in steps",
     [](DownloadProgress& progress) {
         progress.Expect("Game.Core", 300 * KiB);
         progress.Advance("Game.Core", 1 * KiB);
         progress.Advance("Game.Core", 150 * KiB);
         progress.Advance("Game.Core", 300 * KiB);
         progress.Advance("Game.Core", 300 * KiB);
     },
     "\rdownloading Game.Core   0% (0 of 300 KiB)\rdownloading Game.Core  50% (150 of 300 KiB)"
     "\rdownloading Game.Core 100% (300 of 300 KiB)\n"},
    {"two modules, a line each",
     [](DownloadProgress& progress) {
         progress.Expect("Game.Core", 100 * KiB);
         progress.Advance("Game.Core", 100 * KiB);
         progress.Expect("Game.Main", 2 * MiB);
         progress.Advance("Game.Main", 1 * MiB);
     },
     "\rdownloading Game.Core   0% (0 of 100 KiB)\rdownloading Game.Core 100% (100 of 100 KiB)\n"
     "\rdownloading Game.Main   0% (0.0 of 2.0 MiB)\rdownloading Game.Main  50% (1.0 of 2.0 MiB)\n"},
    {"an attempt that starts over stays on its line",
     [](DownloadProgress& progress) {
         progress.Expect("Game.Core", 200 * KiB);
         progress.Advance("Game.Core", 100 * KiB);
         progress.Advance("Game.Core", 0);
     },
     "\rdownloading Game.Core   0% (0 of 200 KiB)\rdownloading Game.Core  50% (100 of 200 KiB)"
     "\rdownloading Game.Core   0% (0 of 200 KiB)\n"},
    {"no length: the bytes only",
     [](DownloadProgress& progress) {
         progress.Expect("Game.Main", std::nullopt);
         progress.Advance("Game.Main", 512 * KiB);
         progress.Advance("Game.Main", 1536 * KiB);
     },
     "\rdownloading Game.Main 0 KiB\rdownloading Game.Main 512 KiB\rdownloading Game.Main 1.5 MiB\n"},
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
        EXPECT_EQ(terminal.ReadAll(), test.OnTerminal);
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
