// DownloadLine: the player's progress line for the launch's package downloads, on a terminal:
//
//     downloading Game.Core  42% (120 of 290 KiB)
//
// One line per module, redrawn in place as its bytes arrive and ended once they are all in or
// the next module starts; a length that arrives after the download began, and an attempt that
// starts over, show on the same line; a download without a length shows its bytes only
// ("downloading Game.Main 120 KiB"). Off a
// terminal it writes nothing, so logs and scripts read the same output as before.
//
// Follows the progress signal for exactly its own lifetime. Main thread (the signal's).
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "launcher/DownloadProgress.h"
#include "tools/console/ProgressLine.h"

namespace game::player {

class DownloadLine {
public:
    explicit DownloadLine(launcher::DownloadProgress& progress, std::FILE* output = stderr);
    ~DownloadLine();
    DownloadLine(const DownloadLine&) = delete;
    DownloadLine& operator=(const DownloadLine&) = delete;

private:
    void Show(const launcher::LaunchProgress& launch);

    launcher::DownloadProgress& _progress;
    std::FILE* _output;
    // The module the line shows, and the length last reported for it.
    std::string _module;
    std::optional<std::uint64_t> _expected;
    std::optional<tools::console::ProgressLine> _line;
    launcher::DownloadProgress::Subscription _subscription;
};

}  // namespace game::player
