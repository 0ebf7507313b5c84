// The least a program can do to sound a key's tone: read the terminal's
// bytes raw and, for each one, write a 56.6 ms square wave of 58 Hz to ALSA
// "default" at once, in 5 ms periods with a 20 ms buffer. The yardstick for
// how soon GlyphPad's tone is heard. Prints "ready" once the device is
// open; ends at the end of its input or on 'q'.
#include <alsa/asoundlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr unsigned rate = 48000;
// A 20 ms buffer: ALSA makes it four periods of 5 ms.
constexpr unsigned buffer_us = 20000;

}  // namespace

int main() {
    termios saved{};
    const bool tty = ::tcgetattr(0, &saved) == 0;
    if (tty) {
        termios raw = saved;
        ::cfmakeraw(&raw);
        ::tcsetattr(0, TCSANOW, &raw);
    }
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0 ||
        snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1,
                           buffer_us) < 0) {
        std::printf("no sound device\r\n");
        return 1;
    }
    // 58 Hz for 33 steps of 2048 / 1193180 s.
    std::vector<std::int16_t> tone(static_cast<std::size_t>(33.0 * 2048 / 1193180 * rate));
    const double half_period = rate / 58.0 / 2;
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(static_cast<long>(i / half_period) % 2 == 0 ? 8192 : -8192);
    std::printf("ready\r\n");
    std::fflush(stdout);

    char byte = 0;
    while (::read(0, &byte, 1) == 1 && byte != 'q') {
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
    if (tty) ::tcsetattr(0, TCSANOW, &saved);
    return 0;
}
