// ProgressLine: one line on stderr that follows long work ("packing 42% (12 of 28 MiB)"). Work
// below a few MiB shows nothing. On a terminal the line is redrawn in place; otherwise a line is
// printed every tenth of the way, so logs stay short.
#pragma once

#include <cstddef>
#include <string>

namespace game::packages::pack {

class ProgressLine {
public:
    ProgressLine(std::string label, std::size_t total);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    // Ends the line if one was shown.
    ~ProgressLine();

    void Update(std::size_t done);

private:
    std::string _label;
    std::size_t _total;
    bool _shown = false;
    bool _terminal;
    int _lastPercent = -1;
};

}  // namespace game::packages::pack
