// What both minimal tone programs do for a key: write a 56.6 ms square wave
// of 58 Hz (33 steps of 2048 / 1193180 s) to ALSA "default" at once, in 5 ms
// periods with a 20 ms buffer, and wait until it has played. The least a
// program can do to sound a key's tone: the yardstick of GlyphPad's onset.
#pragma once

#include <alsa/asoundlib.h>

#include <cstdint>
#include <vector>

namespace glyphpad::bench {

class MinimalToneWriter {
public:
    MinimalToneWriter() {
        // A 20 ms buffer: ALSA makes it four periods of 5 ms.
        if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0 ||
            snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1, 20000) < 0) {
            if (pcm_ != nullptr) snd_pcm_close(pcm_);
            pcm_ = nullptr;
            return;
        }
        tone_.resize(static_cast<std::size_t>(33.0 * 2048 / 1193180 * rate));
        const double half_period = rate / 58.0 / 2;
        for (std::size_t i = 0; i < tone_.size(); ++i)
            tone_[i] = static_cast<std::int16_t>(static_cast<long>(i / half_period) % 2 == 0 ? 8192 : -8192);
    }
    ~MinimalToneWriter() {
        if (pcm_ != nullptr) snd_pcm_close(pcm_);
    }
    MinimalToneWriter(const MinimalToneWriter&) = delete;
    MinimalToneWriter& operator=(const MinimalToneWriter&) = delete;

    bool open() const { return pcm_ != nullptr; }

    void play() {
        if (pcm_ == nullptr) return;
        snd_pcm_prepare(pcm_);
        const std::int16_t* data = tone_.data();
        snd_pcm_uframes_t left = tone_.size();
        while (left > 0) {
            const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, data, left);
            if (n < 0) {
                if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) break;
                continue;
            }
            data += n;
            left -= static_cast<snd_pcm_uframes_t>(n);
        }
        snd_pcm_drain(pcm_);
    }

private:
    static constexpr unsigned rate = 48000;
    snd_pcm_t* pcm_ = nullptr;
    std::vector<std::int16_t> tone_;
};

}  // namespace glyphpad::bench
