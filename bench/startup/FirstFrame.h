// The one frame the start-up baselines paint, with the player's offscreen renderer: the font
// engine started, an ARGB surface, SDL's software renderer, the pixels read back. Returns true
// when the frame was painted and read back; prints why and returns false otherwise.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace bench_startup {

inline bool PaintFirstFrame() {
    constexpr int Width = 1280;
    constexpr int Height = 720;
    if (TTF_Init() != 0) return std::fprintf(stderr, "TTF_Init: %s\n", TTF_GetError()), false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, Width, Height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = surface != nullptr ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (renderer == nullptr) return std::fprintf(stderr, "renderer: %s\n", SDL_GetError()), false;
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(Width) * Height);
    const int read =
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), Width * 4);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    TTF_Quit();
    if (read != 0) return std::fprintf(stderr, "the first frame was not read back\n"), false;
    return IMG_Init(0) >= 0;
}

}  // namespace bench_startup
