// The speaker on Web Audio: the tones rendered by the shared tone code, the
// page only plays the samples, each batch right after the one before on the
// AudioContext's clock.
//
// As on the sound system, each tone is handed to the page whole as soon as
// it is placed (tone_stream.hpp): a fresh sound starts with the tone's first
// sample, and a tone that joins is scheduled back to back with the one
// before long before the join. Only a sound's last millisecond waits until
// `decide_margin_ns` before its end; there is no sound thread, so the
// program's waits wake at pump_due() to hand it over.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/sound/tone_stream.hpp"

namespace glyphpad::web {

class WebSpeaker {
public:
    // Browsers clamp timers: the wake-up for a sound's end may be late by
    // this much without a gap.
    static constexpr std::int64_t decide_margin_ns = 20'000'000;

    // With sample rate 0 (no sound on the page) every call works and nothing
    // is heard.
    explicit WebSpeaker(std::uint32_t sample_rate);

    void play(std::uint16_t divisor, std::uint32_t steps, std::int64_t now);
    void silence();

    // Hands the samples known by `now` to the page.
    void pump(std::int64_t now);
    // When the next pump is due; nothing while nothing is held back.
    std::optional<std::int64_t> pump_due() const;

private:
    std::optional<ToneStream> stream_;
    ToneStarts starts_;
    std::vector<std::int16_t> chunk_;
};

}  // namespace glyphpad::web
