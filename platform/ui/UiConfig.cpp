/*
 * Keeps the default font name in one function-local static, so a reference handed out earlier
 * shows a later change.
 */
#include "platform/ui/UiConfig.h"

namespace platform::ui {

namespace {

std::string& DefaultFontStorage() noexcept {
    static std::string font;
    return font;
}

}  // namespace

const std::string& UiConfig::DefaultFont() noexcept { return DefaultFontStorage(); }

void UiConfig::SetDefaultFont(std::string name) { DefaultFontStorage() = std::move(name); }

}  // namespace platform::ui
