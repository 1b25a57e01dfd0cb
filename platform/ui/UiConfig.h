// UiConfig: the toolkit's process-wide settings.
//
// DefaultFont is the font name that text without a font of its own is drawn with; it starts
// empty, and an app sets it once before it shows its first panel. Main thread only.
#pragma once

#include <string>

namespace platform::ui {

class UiConfig {
public:
    static const std::string& DefaultFont() noexcept;
    static void SetDefaultFont(std::string name);
};

}  // namespace platform::ui
