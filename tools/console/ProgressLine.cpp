/*
 * Turns a running byte count into a progress line that is printed only when its visible value
 * changes. Update asks Shows whether to print at all, reduces `done` to a step, and calls Draw
 * when that step differs from the last one drawn. The constructor and SetTotal both reset the step
 * through FirstStep.
 */
#include "tools/console/ProgressLine.h"

#include <unistd.h>

namespace tools::console {

namespace {

constexpr double KiB = 1 << 10;
constexpr double MiB = 1 << 20;

struct Unit {
    const char* Name;
    double Size;
    const char* Format;
};

// MiB with a tenth for work of a MiB or more, else whole KiB.
Unit UnitFor(std::uint64_t bytes) {
    if (static_cast<double>(bytes) >= MiB) return {"MiB", MiB, "%.1f"};
    return {"KiB", KiB, "%.0f"};
}

std::string Amount(std::uint64_t bytes, const Unit& unit) {
    char text[32];
    std::snprintf(text, sizeof text, unit.Format, static_cast<double>(bytes) / unit.Size);
    return text;
}

}  // namespace

// `_terminal` is declared ahead of `_lastStep`, so it is already set when FirstStep() reads it.
ProgressLine::ProgressLine(std::string label, std::optional<std::uint64_t> total, ProgressStyle style,
                           std::FILE* output)
    : _label(std::move(label)),
      _total(total),
      _style(style),
      _output(output),
      _terminal(::isatty(::fileno(output)) == 1),
      _lastStep(FirstStep()) {}

ProgressLine::~ProgressLine() {
    if (_shown && _terminal) std::fputc('\n', _output);
    std::fflush(_output);
}

bool ProgressLine::Shows() const noexcept {
    if (_total && *_total < _style.LeastWork) return false;
    if (_terminal) return true;
    return _total && _style.TenthsOffTerminal;
}

// Needs a total. The cast rounds down, so 99.9 shows as 99 and 100 appears only once `done`
// reaches the total; an empty total counts as finished.
int ProgressLine::Percent(std::uint64_t done) const noexcept {
    if (*_total == 0) return 100;
    return static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(*_total));
}

std::int64_t ProgressLine::Step(std::uint64_t done) const noexcept {
    // 1.25 MiB gives step 12, drawn again at 13. Passing from KiB to MiB makes the step fall,
    // which is why Update tests for a difference, not for growth.
    if (!_total) return static_cast<std::int64_t>(10.0 * static_cast<double>(done) / UnitFor(done).Size);
    return _terminal ? Percent(done) : Percent(done) / 10;
}

void ProgressLine::Update(std::uint64_t done) {
    if (!Shows()) return;
    const std::int64_t step = Step(done);
    if (step == _lastStep) return;
    _lastStep = step;
    _shown = true;
    Draw(done);
}

void ProgressLine::SetTotal(std::optional<std::uint64_t> total) {
    _total = total;
    _lastStep = FirstStep();
}

void ProgressLine::Draw(std::uint64_t done) {
    const char* start = _terminal ? "\r" : "";
    // On a terminal the rest of a longer line drawn before is erased.
    const char* end = _terminal ? "\x1b[K" : "\n";
    if (_total) {
        // The total picks the unit for both amounts, so early progress reads "0.5 of 28.0 MiB" and
        // never mixes units.
        const Unit unit = UnitFor(*_total);
        std::fprintf(_output, "%s%s %3d%% (%s of %s %s)%s", start, _label.c_str(), Percent(done),
                     Amount(done, unit).c_str(), Amount(*_total, unit).c_str(), unit.Name, end);
    } else {
        const Unit unit = UnitFor(done);
        std::fprintf(_output, "%s%s %s %s%s", start, _label.c_str(), Amount(done, unit).c_str(), unit.Name,
                     end);
    }
    std::fflush(_output);
}

}  // namespace tools::console
