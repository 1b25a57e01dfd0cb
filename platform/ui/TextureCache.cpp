/*
 * Turns texts and resource names into SDL textures and keeps them for reuse. Text looks up a key
 * built from font, size, ink, wrap width, alignment and the text itself; on a miss it gets the
 * font through Font, renders a surface and uploads it. Picture does the same by name through
 * LoadPicture. Each text handed out is stamped with the current frame number, and EndFrame
 * destroys the texts with an older stamp before it advances the number. The cache keeps ownership
 * of the textures it returns, so callers must not destroy them.
 */
#include "platform/ui/TextureCache.h"

#include <SDL_image.h>

#include <algorithm>

#include "platform/ui/UiConfig.h"
#include "platform/ui/UiError.h"

namespace platform::ui::detail {

namespace {

int WrappedAlign(Align alignment) noexcept {
    switch (alignment) {
        case Align::Center:
            return TTF_WRAPPED_ALIGN_CENTER;
        case Align::Right:
            return TTF_WRAPPED_ALIGN_RIGHT;
        case Align::Left:
            break;
    }
    return TTF_WRAPPED_ALIGN_LEFT;
}

std::string TextKey(const std::string& text, const std::string& font, const TextStyle& style, Color ink,
                    int wrapWidth) {
    // The text goes last, so a separator character inside it cannot be mistaken for the end of a
    // field.
    std::string key = font + '\x1f' + std::to_string(style.Size) + '\x1f' + std::to_string(ink.R) + ',' +
                      std::to_string(ink.G) + ',' + std::to_string(ink.B) + ',' + std::to_string(ink.A) +
                      '\x1f' + std::to_string(wrapWidth) + '\x1f' +
                      std::to_string(static_cast<int>(style.Alignment)) + '\x1f';
    return key + text;
}

}  // namespace

TextureCache::TextureCache(SDL_Renderer* renderer, const FontMap& fonts, ResourceReader readResource,
                           WarningSink warn)
    : _renderer(renderer), _fonts(fonts), _readResource(std::move(readResource)), _warn(std::move(warn)) {}

TextureCache::~TextureCache() {
    for (auto& [key, text] : _texts) SDL_DestroyTexture(text.Drawn.Texture);
    // Failed pictures are stored as null, so the map can hold entries with nothing to destroy.
    for (auto& [name, picture] : _pictures)
        if (picture != nullptr) SDL_DestroyTexture(picture);
    // Fonts can only be closed while SDL_ttf is still initialised, so the cache has to go before
    // TTF_Quit.
    for (auto& [key, font] : _openFonts) TTF_CloseFont(font);
}

TTF_Font* TextureCache::Font(const std::string& name, int size) {
    const FontFile file = _fonts.Resolve(name);
    // Keyed by the resolved file and face rather than the name, so two names that resolve to the
    // same face share one open font per size.
    const FontKey key{file.File.string(), file.Face, size};
    if (const auto open = _openFonts.find(key); open != _openFonts.end()) return open->second;
    TTF_Font* font = TTF_OpenFontIndex(file.File.c_str(), size, file.Face);
    if (font == nullptr) {
        throw UiError("font '" + name + "' (" + file.File.string() + ", face " + std::to_string(file.Face) +
                      ") cannot be opened: " + TTF_GetError());
    }
    _openFonts.emplace(key, font);
    return font;
}

DrawnText TextureCache::Text(const std::string& text, const TextStyle& style, Color ink, int wrapWidth) {
    // Returns before any font lookup, so an empty text never fails over a missing font.
    if (text.empty()) return {};
    const std::string& fontName = style.Font.empty() ? UiConfig::DefaultFont() : style.Font;
    if (fontName.empty()) throw UiError("a text names no font and the UI toolkit's default font is empty");
    // Zero means no wrapping, so an unwrapped text shares one texture whatever width is passed. A
    // wrapping style is held to at least 1: a width of -5 becomes 1 and still takes the wrapping
    // branch below.
    const int wrap = style.Wrap ? std::max(wrapWidth, 1) : 0;
    const std::string key = TextKey(text, fontName, style, ink, wrap);
    if (const auto cached = _texts.find(key); cached != _texts.end()) {
        cached->second.LastFrame = _frame;
        return cached->second.Drawn;
    }
    TTF_Font* font = Font(fontName, style.Size);
    const SDL_Color colour{ink.R, ink.G, ink.B, ink.A};
    SDL_Surface* surface = nullptr;
    if (wrap > 0) {
        // Alignment is state of the open font, which other texts share, so it is set before each
        // wrapped rendering.
        TTF_SetFontWrappedAlign(font, WrappedAlign(style.Alignment));
        surface = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), colour, static_cast<Uint32>(wrap));
    } else {
        surface = TTF_RenderUTF8_Blended(font, text.c_str(), colour);
    }
    if (surface == nullptr) throw UiError(std::string("a text cannot be drawn: ") + TTF_GetError());
    SDL_Texture* texture = SDL_CreateTextureFromSurface(_renderer, surface);
    const DrawnText drawn{texture, surface->w, surface->h};
    // The size has been copied by now, and freeing ahead of the check below releases the surface
    // on the failure path too.
    SDL_FreeSurface(surface);
    if (texture == nullptr) throw UiError(std::string("a text texture cannot be made: ") + SDL_GetError());
    _texts.emplace(key, CachedText{drawn, _frame});
    return drawn;
}

SDL_Texture* TextureCache::Picture(const std::string& name) {
    if (name.empty()) return nullptr;
    if (const auto cached = _pictures.find(name); cached != _pictures.end()) return cached->second;
    SDL_Texture* picture = LoadPicture(name);
    _pictures.emplace(name, picture);
    return picture;
}

SDL_Texture* TextureCache::LoadPicture(const std::string& name) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = _readResource(name);
    } catch (const std::exception& error) {
        _warn("picture '" + name + "' cannot be read: " + error.what());
        return nullptr;
    }
    // The stream only points into `bytes`, which must therefore outlive the decoding. The 1 passed
    // to IMG_Load_RW makes it close the stream, on failure as well.
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* surface = stream == nullptr ? nullptr : IMG_Load_RW(stream, 1);
    if (surface == nullptr) {
        _warn("picture '" + name + "' cannot be decoded: " + IMG_GetError());
        return nullptr;
    }
    // The canvas's own format: the software renderer stretches smoothly only between equal formats.
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(surface);
    SDL_Texture* texture =
        converted == nullptr ? nullptr : SDL_CreateTextureFromSurface(_renderer, converted);
    SDL_FreeSurface(converted);
    if (texture == nullptr) _warn("picture '" + name + "' cannot be made a texture: " + SDL_GetError());
    return texture;
}

void TextureCache::EndFrame() {
    // A text last drawn in frame 7 is destroyed by the call that ends frame 8, when its stamp 7 no
    // longer equals the counter.
    for (auto it = _texts.begin(); it != _texts.end();) {
        if (it->second.LastFrame == _frame) {
            ++it;
            continue;
        }
        SDL_DestroyTexture(it->second.Drawn.Texture);
        it = _texts.erase(it);
    }
    ++_frame;
}

}  // namespace platform::ui::detail
