// TextureCache: the renderer's fonts, drawn texts and decoded pictures, as SDL textures.
//
// Internal to the renderer. Texts are kept while they are drawn: EndFrame frees every text
// texture that the frame did not use, so a status line that changes every frame does not pile
// up textures. Fonts stay open per (file, face, size) and pictures stay decoded per resource name
// for the cache's life; a picture that failed is remembered as failed and warned about once.
//
// Belongs to one SDL renderer and must be destroyed before it. Main thread only.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ui/Element.h"
#include "platform/ui/FontMap.h"

namespace platform::ui::detail {

struct DrawnText {
    SDL_Texture* Texture = nullptr;
    int Width = 0;
    int Height = 0;
};

class TextureCache {
public:
    using ResourceReader = std::function<std::vector<std::uint8_t>(const std::string& name)>;
    using WarningSink = std::function<void(const std::string& text)>;

    TextureCache(SDL_Renderer* renderer, const FontMap& fonts, ResourceReader readResource, WarningSink warn);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The text drawn in `style`, broken at `wrapWidth` when the style wraps; no texture for an
    // empty text. Throws UiError when the style's font cannot be found or opened.
    DrawnText Text(const std::string& text, const TextStyle& style, Color ink, int wrapWidth);
    // The picture of resource `name`, or null when it cannot be read or decoded.
    SDL_Texture* Picture(const std::string& name);
    void EndFrame();

private:
    struct CachedText {
        DrawnText Drawn;
        std::uint64_t LastFrame = 0;
    };
    using FontKey = std::tuple<std::string, int, int>;

    TTF_Font* Font(const std::string& name, int size);
    SDL_Texture* LoadPicture(const std::string& name);

    SDL_Renderer* _renderer;
    const FontMap& _fonts;
    ResourceReader _readResource;
    WarningSink _warn;
    std::map<FontKey, TTF_Font*> _openFonts;
    std::map<std::string, CachedText> _texts;
    std::map<std::string, SDL_Texture*> _pictures;
    std::uint64_t _frame = 1;
};

}  // namespace platform::ui::detail
