// The yardstick for the window toy's tone: the least an SDL2 program does to
// sound a key's tone. A fullscreen window; on each key press the tone of
// bench/minimal_tone_writer.hpp, as bench/minimal_alsa_tone.cpp does for its
// bytes.
#include <SDL2/SDL.h>

#include "bench/minimal_tone_writer.hpp"

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("minimal tone", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                          SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (window == nullptr) return 1;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface != nullptr) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(window);
    }
    glyphpad::bench::MinimalToneWriter writer;
    if (!writer.open()) return 1;
    for (;;) {
        SDL_Event event;
        if (SDL_WaitEvent(&event) == 0) continue;
        if (event.type == SDL_QUIT) break;
        if (event.type == SDL_KEYDOWN && event.key.repeat == 0) writer.play();
    }
    SDL_Quit();
    return 0;
}
