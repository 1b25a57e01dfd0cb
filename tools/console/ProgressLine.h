// ProgressLine: one line on a terminal that follows long work, for the tools: the packer's
// "packing  42% (12.0 of 28.0 MiB)" and the player's "downloading Game.Core  42% (120 of 290 KiB)".
//
// On a terminal the line is redrawn in place, at most once per percent (or, with no total known,
// per tenth of the unit shown: "downloading Game.Main 1.2 MiB"), and ended by the destructor.
// Off a terminal the style decides: a line every tenth of the way, so that logs stay short, or
// nothing at all. Work smaller than the style's least size shows nothing.
//
// Writes to the stream it is given (standard error unless told otherwise); one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace tools::console {

struct ProgressStyle {
    // Work of fewer bytes than this shows nothing.
    std::uint64_t LeastWork = 0;
    // Off a terminal: a line every tenth of the way when true, nothing when false.
    bool TenthsOffTerminal = true;
};

class ProgressLine {
public:
    // `total` none: the size of the work is not known (shown only on a terminal).
    ProgressLine(std::string label, std::optional<std::uint64_t> total, ProgressStyle style,
                 std::FILE* output = stderr);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    // Ends the line if one was shown.
    ~ProgressLine();

    void Update(std::uint64_t done);
    // The size of the work became known (or changed): the next Update redraws the same line.
    void SetTotal(std::optional<std::uint64_t> total);

private:
    bool Shows() const noexcept;
    // Off a terminal the first line is the first tenth: nothing is printed for starting.
    std::int64_t FirstStep() const noexcept { return _terminal ? -1 : 0; }
    // Of a known total.
    int Percent(std::uint64_t done) const noexcept;
    // The step of `done` the line shows: percent, or tenths of the unit without a total.
    std::int64_t Step(std::uint64_t done) const noexcept;
    void Draw(std::uint64_t done);

    std::string _label;
    std::optional<std::uint64_t> _total;
    ProgressStyle _style;
    std::FILE* _output;
    bool _terminal;
    bool _shown = false;
    std::int64_t _lastStep;
};

}  // namespace tools::console
