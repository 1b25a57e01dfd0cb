/*
 * Draws element trees with SDL, either into a window or into a surface in memory. Impl owns the
 * SDL objects: its constructor starts the font engine, opens the canvas and then builds the
 * texture cache on the canvas's renderer, and Close undoes this in reverse. Draw, Capture and
 * SavePng all go through Paint, which clears the canvas and walks each visible root with
 * PaintElement. Draw then presents the result, while the other two read the pixels back without
 * presenting. Later drawing covers earlier drawing, so the order of roots and children decides
 * what is on top.
 */
#include "platform/ui/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextureCache.h"
#include "platform/ui/UiError.h"

namespace platform::ui {

namespace {

// A variable that is set but empty counts as no display.
bool DisplayNamed() noexcept {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

[[noreturn]] void ThrowSdl(const std::string& what) { throw UiError(what + ": " + SDL_GetError()); }

// Halves only the alpha, so 255 becomes 127 and the background shows through.
Color Faded(Color colour) noexcept {
    return Color{colour.R, colour.G, colour.B, static_cast<std::uint8_t>(colour.A / 2)};
}

}  // namespace

// Pixels are stored row by row without padding, one 32-bit value each with alpha in the top byte.
// The value 0xFF336699 gives red 0x33, green 0x66, blue 0x99 and alpha 0xFF. The bounds test comes
// first because x = Width would otherwise land silently on the next row.
Color PixelImage::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height) {
        throw UiError("pixel " + std::to_string(x) + "," + std::to_string(y) + " is outside the " +
                      std::to_string(Width) + "x" + std::to_string(Height) + " image");
    }
    const std::uint32_t argb = Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + x];
    return Color{static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                 static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24)};
}

class Renderer::Impl {
public:
    Impl(RenderOptions options, const FontMap& fonts, ResourceReader readResource, WarningSink warn)
        : _options(std::move(options)) {
        if (_options.Width <= 0 || _options.Height <= 0) throw UiError("the UI canvas needs a positive size");
        if (TTF_Init() != 0) throw UiError(std::string("the font engine cannot start: ") + TTF_GetError());
        _ttfStarted = true;
        // Pictures are stretched to their frames; smooth them instead of repeating pixels.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        // The destructor does not run when a constructor throws, so whatever has been opened up to
        // that point must be closed here.
        try {
            OpenCanvas();
            // Without blending, a fill with partial alpha would overwrite the pixels below instead
            // of mixing with them.
            SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
            _cache.emplace(_renderer, fonts, std::move(readResource), std::move(warn));
        } catch (...) {
            Close();
            throw;
        }
    }
    ~Impl() { Close(); }

    bool HasWindow() const noexcept { return _window != nullptr; }
    int Width() const noexcept { return _options.Width; }
    int Height() const noexcept { return _options.Height; }

    // Roots are painted in the given order, the last one on top; null and hidden ones are skipped.
    // The cache is told of the frame's end only after all roots have been drawn.
    void Paint(std::span<const Component* const> roots) {
        const Color& clear = _options.Clear;
        SDL_SetRenderDrawColor(_renderer, clear.R, clear.G, clear.B, clear.A);
        SDL_RenderClear(_renderer);
        for (const Component* root : roots)
            if (root != nullptr && root->Visible()) PaintElement(*root, 0, 0);
        _cache->EndFrame();
    }
    // The offscreen surface already holds the finished picture, so there is nothing to show
    // without a window.
    void Present() {
        if (_window != nullptr) SDL_RenderPresent(_renderer);
    }
    // The size is asked of the renderer, because the output of a resizable window can differ from
    // the configured canvas. A row is width * 4 bytes, which matches the unpadded layout that
    // PixelImage::At expects.
    PixelImage ReadBack() {
        int width = 0;
        int height = 0;
        if (SDL_GetRendererOutputSize(_renderer, &width, &height) != 0) ThrowSdl("the UI canvas has no size");
        PixelImage image{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
        if (SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, image.Pixels.data(),
                                 width * 4) != 0)
            ThrowSdl("the UI canvas cannot be read back");
        return image;
    }

private:
    // Window mode must get a window or throws. Auto tries one only when a display is named and
    // falls through to the surface if that fails; otherwise the surface is used directly.
    void OpenCanvas() {
        const bool wantWindow =
            _options.Mode == RenderMode::Window || (_options.Mode == RenderMode::Auto && DisplayNamed());
        if (wantWindow && OpenWindow()) return;
        if (_options.Mode == RenderMode::Window) ThrowSdl("the UI window cannot be opened");
        _surface =
            SDL_CreateRGBSurfaceWithFormat(0, _options.Width, _options.Height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (_surface == nullptr) ThrowSdl("the offscreen UI surface cannot be made");
        _renderer = SDL_CreateSoftwareRenderer(_surface);
        if (_renderer == nullptr) ThrowSdl("the offscreen UI renderer cannot be made");
    }

    // False when no window can be had here (then Auto falls back to the offscreen surface).
    bool OpenWindow() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        _videoStarted = true;
        _window = SDL_CreateWindow(_options.Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   _options.Width, _options.Height, SDL_WINDOW_RESIZABLE);
        if (_window == nullptr) return CloseWindow();
        // A software renderer is the second choice, so a machine without usable acceleration still
        // gets its window.
        _renderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_ACCELERATED);
        if (_renderer == nullptr) _renderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_SOFTWARE);
        if (_renderer == nullptr) return CloseWindow();
        // Drawing keeps using the configured canvas coordinates, and SDL scales them when the
        // window is resized.
        SDL_RenderSetLogicalSize(_renderer, _options.Width, _options.Height);
        return true;
    }
    // Always returns false so that OpenWindow can clean up and report failure in one statement. It
    // leaves the window pointer and the flag cleared, which lets Close call it again without
    // effect.
    bool CloseWindow() noexcept {
        if (_window != nullptr) SDL_DestroyWindow(std::exchange(_window, nullptr));
        if (_videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        _videoStarted = false;
        return false;
    }

    // The order matters: the cache works with the renderer and goes first, then the renderer, then
    // the surface or window it draws to. Each handle is cleared as it is released, so Close may
    // run on a half-built object.
    void Close() noexcept {
        _cache.reset();
        if (_renderer != nullptr) SDL_DestroyRenderer(std::exchange(_renderer, nullptr));
        if (_surface != nullptr) SDL_FreeSurface(std::exchange(_surface, nullptr));
        CloseWindow();
        if (_ttfStarted) TTF_Quit();
        _ttfStarted = false;
    }

    void FillRect(const SDL_Rect& rect, Color colour) {
        // Callers may pass sizes that came out zero or negative, such as the caret of an input
        // less than 12 pixels high; those draw nothing.
        if (!colour.IsVisible() || rect.w <= 0 || rect.h <= 0) return;
        SDL_SetRenderDrawColor(_renderer, colour.R, colour.G, colour.B, colour.A);
        SDL_RenderFillRect(_renderer, &rect);
    }

    // Places the text by its measured size, centred vertically in every alignment. In a frame at x
    // 100 with width 200, text 80 wide starts at 100, 160 or 220 for left, center and right. Text
    // wider than its frame gets a start left of it when centred, and the clip cuts both ends.
    void PaintText(const std::string& text, const TextStyle& style, Color ink, const SDL_Rect& rect) {
        const detail::DrawnText drawn = _cache->Text(text, style, ink, rect.w);
        if (drawn.Texture == nullptr) return;
        int x = rect.x;
        if (style.Alignment == Align::Center) x += (rect.w - drawn.Width) / 2;
        if (style.Alignment == Align::Right) x += rect.w - drawn.Width;
        const SDL_Rect target{x, rect.y + (rect.h - drawn.Height) / 2, drawn.Width, drawn.Height};
        SDL_RenderSetClipRect(_renderer, &rect);
        SDL_RenderCopy(_renderer, drawn.Texture, nullptr, &target);
        // The clip stays set on the renderer until it is removed, and would cut off whatever is
        // drawn next.
        SDL_RenderSetClipRect(_renderer, nullptr);
    }

    void PaintPicture(const std::string& name, const SDL_Rect& rect) {
        // The picture is stretched to the whole frame without keeping its proportions; a null
        // texture draws nothing.
        if (SDL_Texture* picture = _cache->Picture(name)) SDL_RenderCopy(_renderer, picture, nullptr, &rect);
    }

    // Draws a triangle pointing down near the right edge, scaled by the frame's height. For a
    // height of 40 the size is 10, so it spans from 30 to 10 pixels left of the right edge and
    // from 5 above to 5 below the middle.
    void PaintArrow(const SDL_Rect& rect, Color ink) {
        const float size = static_cast<float>(rect.h) / 4.0f;
        const float cx = static_cast<float>(rect.x + rect.w) - size * 2.0f;
        const float cy = static_cast<float>(rect.y) + static_cast<float>(rect.h) / 2.0f;
        const SDL_Color colour{ink.R, ink.G, ink.B, ink.A};
        const SDL_Vertex corners[3] = {{{cx - size, cy - size / 2}, colour, {0, 0}},
                                       {{cx + size, cy - size / 2}, colour, {0, 0}},
                                       {{cx, cy + size / 2}, colour, {0, 0}}};
        SDL_RenderGeometry(_renderer, nullptr, corners, 3, nullptr, 0);
    }

    // The origin is the parent's top left corner on the canvas, and adding the element's frame
    // gives canvas coordinates that are passed on to its children. Visibility is not tested here:
    // Paint does it for roots, and the Component case does it for children. The casts rely on
    // GetKind matching the actual class.
    void PaintElement(const Element& element, int originX, int originY) {
        const Rect& frame = element.Frame();
        const SDL_Rect rect{originX + frame.X, originY + frame.Y, frame.Width, frame.Height};
        switch (element.GetKind()) {
            case Kind::Image: {
                const auto& image = static_cast<const Image&>(element);
                FillRect(rect, image.Fill);
                PaintPicture(image.Url(), rect);
                break;
            }
            case Kind::TextField: {
                const auto& text = static_cast<const TextField&>(element);
                PaintText(text.DisplayText(), text.Style, text.Style.Ink, rect);
                break;
            }
            case Kind::ProgressBar: {
                const auto& bar = static_cast<const ProgressBar&>(element);
                FillRect(rect, bar.Track);
                // Rounded to the nearest pixel: a width of 200 at a share of 0.333 fills 67.
                // Fraction stays within 0 and 1, so the fill never goes past the track.
                const int filled = static_cast<int>(std::lround(rect.w * bar.Fraction()));
                FillRect(SDL_Rect{rect.x, rect.y, filled, rect.h}, bar.Fill);
                break;
            }
            case Kind::DropDown: {
                const auto& list = static_cast<const DropDown&>(element);
                FillRect(rect, list.Fill);
                // Leaves 10 pixels at each side and half the height for the arrow. A frame of 200
                // by 40 gives text from 10 to 170, just where the arrow begins.
                const SDL_Rect inner{rect.x + 10, rect.y, rect.w - 20 - rect.h / 2, rect.h};
                PaintText(list.Text(), list.Style, list.Style.Ink, inner);
                PaintArrow(rect, list.Style.Ink);
                break;
            }
            case Kind::TextInput: {
                const auto& input = static_cast<const TextInput&>(element);
                FillRect(rect, input.Fill);
                const SDL_Rect inner{rect.x + 10, rect.y, rect.w - 20, rect.h};
                const bool empty = input.Text().empty();
                // An empty input shows its prompt in the faded ink, so it can be told from typed
                // text.
                PaintText(empty ? input.Prompt : input.Text(), input.Style,
                          empty ? Faded(input.Style.Ink) : input.Style.Ink, inner);
                // The caret is a bar 2 pixels wide in the left margin, before the text that starts
                // at 10; it does not follow the text.
                if (input.Focused())
                    FillRect(SDL_Rect{rect.x + 6, rect.y + 6, 2, rect.h - 12}, input.Style.Ink);
                break;
            }
            case Kind::Button: {
                const auto& button = static_cast<const Button&>(element);
                FillRect(rect, button.Fill);
                // Drawn between fill and title, so the icon covers the whole button and the title
                // stays readable on top.
                PaintPicture(button.Icon, rect);
                PaintText(button.Title(), button.Style, button.Style.Ink, rect);
                break;
            }
            case Kind::Component: {
                const auto& component = static_cast<const Component&>(element);
                // The background goes first so that it lies under the children. Children are not
                // clipped to the component and may extend beyond its frame.
                FillRect(rect, component.Background);
                for (std::size_t i = 0; i < component.ChildCount(); ++i)
                    if (component.IsChildShown(i)) PaintElement(component.Child(i), rect.x, rect.y);
                break;
            }
            // A group has no picture of its own; its members are siblings and are painted by their
            // common parent.
            case Kind::Group:
                break;
        }
    }

    RenderOptions _options;
    bool _ttfStarted = false;
    bool _videoStarted = false;
    SDL_Window* _window = nullptr;
    SDL_Surface* _surface = nullptr;
    SDL_Renderer* _renderer = nullptr;
    // Optional so that it can be built after the renderer exists and destroyed before it in Close.
    std::optional<detail::TextureCache> _cache;
};

Renderer::Renderer(RenderOptions options, const FontMap& fonts, ResourceReader readResource, WarningSink warn)
    : _impl(std::make_unique<Impl>(std::move(options), fonts, std::move(readResource), std::move(warn))) {}

// Defined here, where Impl is a complete type, as unique_ptr needs that to delete it.
Renderer::~Renderer() = default;

bool Renderer::HasWindow() const noexcept { return _impl->HasWindow(); }
int Renderer::Width() const noexcept { return _impl->Width(); }
int Renderer::Height() const noexcept { return _impl->Height(); }

void Renderer::Draw(std::span<const Component* const> roots) {
    _impl->Paint(roots);
    _impl->Present();
}

PixelImage Renderer::Capture(std::span<const Component* const> roots) {
    _impl->Paint(roots);
    return _impl->ReadBack();
}

void Renderer::SavePng(std::span<const Component* const> roots, const std::filesystem::path& path) {
    PixelImage image = Capture(roots);
    // The surface borrows the pixels of image without copying them, so image must stay alive until
    // the file is written.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(image.Pixels.data(), image.Width, image.Height,
                                                              32, image.Width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) ThrowSdl("the screenshot cannot be prepared");
    const int written = IMG_SavePNG(surface, path.c_str());
    // Freed before the result is tested, so the surface is released on the throwing path too.
    SDL_FreeSurface(surface);
    if (written != 0)
        throw UiError("the screenshot cannot be written to '" + path.string() + "': " + IMG_GetError());
}

}  // namespace platform::ui
