// minimal_start: starts as the player starts, with nothing of the player's own: the system
// libraries it links are loaded (and each touched once, so none is dropped), the font and image
// engines and an offscreen software renderer come up, one frame is drawn, and the program ends.
// tools/bench.sh compares the player's start to its first frame with this.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>
#include <curl/curl.h>
#include <fmt/format.h>
#include <lz4.h>
#include <openssl/ssl.h>

#include <cstdio>

int main() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != 0 || OPENSSL_init_ssl(0, nullptr) != 1) return 1;
    if (SDL_Init(0) != 0 || TTF_Init() != 0 || IMG_Init(IMG_INIT_PNG) == 0) {
        std::fprintf(stderr, "minimal_start: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = surface != nullptr ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (renderer == nullptr) return 1;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    const std::string line = fmt::format("lz4 {}", LZ4_versionNumber());
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    IMG_Quit();
    TTF_Quit();
    SDL_Quit();
    curl_global_cleanup();
    return line.empty() ? 1 : 0;
}
