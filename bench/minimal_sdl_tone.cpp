// The yardstick for the window toy's tone: the least an SDL2 program does to
// sound a key's tone. A fullscreen window; on each key press, a 56.6 ms
// square wave of 58 Hz written to ALSA "default" at once, in 5 ms periods
// with a 20 ms buffer, as bench/minimal_alsa_tone.cpp does for its bytes.
#include <SDL2/SDL.h>
#include <alsa/asoundlib.h>

#include <cstdint>
#include <vector>

int main() {
    constexpr unsigned rate = 48000;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("minimal tone", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                          SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (window == nullptr) return 1;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface != nullptr) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(window);
    }
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0 ||
        snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1, 20000) < 0)
        return 1;
    std::vector<std::int16_t> tone(static_cast<std::size_t>(33.0 * 2048 / 1193180 * rate));
    const double half_period = rate / 58.0 / 2;
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(static_cast<long>(i / half_period) % 2 == 0 ? 8192 : -8192);
    for (;;) {
        SDL_Event event;
        if (SDL_WaitEvent(&event) == 0) continue;
        if (event.type == SDL_QUIT) break;
        if (event.type != SDL_KEYDOWN || event.key.repeat) continue;
        snd_pcm_prepare(pcm);
        const std::int16_t* data = tone.data();
        snd_pcm_uframes_t left = tone.size();
        while (left > 0) {
            const snd_pcm_sframes_t n = snd_pcm_writei(pcm, data, left);
            if (n < 0) {
                if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) break;
                continue;
            }
            data += n;
            left -= static_cast<snd_pcm_uframes_t>(n);
        }
        snd_pcm_drain(pcm);
    }
    snd_pcm_close(pcm);
    SDL_Quit();
    return 0;
}
