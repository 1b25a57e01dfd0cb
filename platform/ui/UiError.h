// UiError: the failure of the UI toolkit (a panel resource that cannot be read, a child index
// beyond its parent's list, a control of another kind than asked for, a font that cannot be
// found, a renderer that cannot start).
//
// The message names the offending part in the toolkit's own words, so a defect of the build
// shows in the log without a debugger.
#pragma once

#include <stdexcept>
#include <string>

namespace platform::ui {

class UiError : public std::runtime_error {
public:
    explicit UiError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace platform::ui
