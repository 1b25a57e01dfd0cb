/*
 * Turns byte counts into a percentage and prints it to stderr only when it enters a new step, for
 * totals of at least 16 MiB.
 */
#include "tools/launcher-pack/ProgressLine.h"

#include <unistd.h>

#include <cstdio>

namespace game::packages::pack {

namespace {

constexpr std::size_t LongWork = std::size_t{16} << 20;
constexpr double MiB = 1 << 20;

}  // namespace

ProgressLine::ProgressLine(std::string label, std::size_t total)
    : _label(std::move(label)), _total(total), _terminal(::isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine() {
    if (_shown && _terminal) std::fputc('\n', stderr);
}

void ProgressLine::Update(std::size_t done) {
    if (_total < LongWork) return;
    const int percent = static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(_total));
    const int step = _terminal ? 1 : 10;
    // Integer division groups percentages into steps. From the initial -1 a terminal shows 0% at
    // once, while in a log -1 / 10 is 0, so the first line comes at 10% or later.
    if (percent / step == _lastPercent / step) return;
    _lastPercent = percent;
    _shown = true;
    std::fprintf(stderr, "%s%s %3d%% (%.1f of %.1f MiB)%s", _terminal ? "\r" : "", _label.c_str(), percent,
                 static_cast<double>(done) / MiB, static_cast<double>(_total) / MiB, _terminal ? "" : "\n");
    std::fflush(stderr);
}

}  // namespace game::packages::pack
