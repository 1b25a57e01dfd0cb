// Output: where a tool's progress line goes in a test, a real pseudo-terminal or a pipe: the
// writing end as a stream for the line, the reading end for the test. The terminal is raw, so
// the bytes read are the bytes written. One test thread.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace player_test {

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

}  // namespace player_test
