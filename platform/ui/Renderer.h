// Renderer: draws panels with SDL2, into a window when a display exists or into an offscreen
// surface otherwise, and reads the drawn pixels back (for screenshots and tests).
//
// Mode Auto opens a window when the environment names a display (DISPLAY or WAYLAND_DISPLAY) and
// SDL's video subsystem starts; otherwise, and always in mode Offscreen, it draws with SDL's
// software renderer on a surface of the canvas size, which needs no display at all. Mode Window
// insists on a window and fails without one. The canvas has a fixed design size (the panel
// size); a resized window scales it.
//
// Fonts are found through the FontMap (text without a font uses UiConfig::DefaultFont); a font
// that cannot be found or opened throws UiError out of Draw, since text that silently does not
// show would hide a broken build. Pictures are read as resources through the given reader; a
// picture that cannot be read or decoded is reported once through the warning sink and leaves
// its element's fill.
//
// Owns every SDL object it creates and releases them in its destructor. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/Component.h"
#include "platform/ui/FontMap.h"

namespace platform::ui {

enum class RenderMode { Auto, Window, Offscreen };

struct RenderOptions {
    RenderMode Mode = RenderMode::Auto;
    int Width = 1280;
    int Height = 720;
    std::string Title = "Launcher";
    Color Clear{0, 0, 0, 255};
};

// Pixels read back from the canvas, 0xAARRGGBB per pixel, row by row.
struct PixelImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;

    Color At(int x, int y) const;
};

class Renderer {
public:
    using ResourceReader = std::function<std::vector<std::uint8_t>(const std::string& name)>;
    using WarningSink = std::function<void(const std::string& text)>;

    // On success the window or surface exists; on failure throws UiError with SDL's reason.
    Renderer(RenderOptions options, const FontMap& fonts, ResourceReader readResource, WarningSink warn);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool HasWindow() const noexcept;
    int Width() const noexcept;
    int Height() const noexcept;

    // Draws the panels' trees, first to last (later ones on top), and shows the frame.
    void Draw(std::span<const Component* const> roots);
    // Draws the panels and returns the pixels of that frame without showing it.
    PixelImage Capture(std::span<const Component* const> roots);
    // Captures and writes the frame as a PNG file; throws UiError when the file cannot be written.
    void SavePng(std::span<const Component* const> roots, const std::filesystem::path& path);

private:
    class Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace platform::ui
