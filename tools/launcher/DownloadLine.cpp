#include "tools/launcher/DownloadLine.h"

namespace game::player {

namespace {

// Downloads of any size show: even a small package takes seconds on a slow link.
constexpr tools::console::ProgressStyle DownloadStyle{.LeastWork = 0, .TenthsOffTerminal = false};

}  // namespace

DownloadLine::DownloadLine(launcher::DownloadProgress& progress, std::FILE* output)
    : _progress(progress),
      _output(output),
      _subscription(progress.Subscribe([this](const launcher::LaunchProgress& launch) { Show(launch); })) {}

DownloadLine::~DownloadLine() { _progress.Unsubscribe(_subscription); }

void DownloadLine::Show(const launcher::LaunchProgress& launch) {
    if (launch.Modules.empty()) return;
    // Modules download one after the other: the latest reported is the one in progress.
    const launcher::ModuleProgress& current = launch.Modules.back();
    const bool complete = current.Expected && current.Received >= *current.Expected;
    const bool sameModule = current.Module == _module;
    if (sameModule && complete && !_line) return;  // its line has ended already
    if (!sameModule || !_line) {
        _line.reset();
        _module = current.Module;
        _line.emplace("downloading " + current.Module, current.Expected, DownloadStyle, _output);
    } else if (current.Expected != _expected) {
        _line->SetTotal(current.Expected);  // the length arrived with the answer's headers
    }
    _expected = current.Expected;
    _line->Update(current.Received);
    if (complete) _line.reset();
}

}  // namespace game::player
