// The speaker on Web Audio: the tones rendered by the shared tone code, the
// page only plays the samples.
//
// As on the sound system, the page plays the tone timeline a fixed lead
// late, and only samples the timeline has already reached are handed over
// (tone_stream.hpp), so that a tone joined to the one before follows it
// without a gap. There is no sound thread: while a sound goes on the
// program's waits wake at pump_due() and hand over what is due.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/sound/tone_stream.hpp"

namespace glyphpad::web {

class WebSpeaker {
public:
    static constexpr std::int64_t lead_ns = 60'000'000;
    static constexpr std::int64_t pump_interval_ns = 15'000'000;

    // With sample rate 0 (no sound on the page) every call works and nothing
    // is heard.
    explicit WebSpeaker(std::uint32_t sample_rate);

    void play(std::uint16_t divisor, std::uint32_t steps, std::int64_t now);
    void silence();

    // Hands the samples due by `now` to the page.
    void pump(std::int64_t now);
    // When the next pump is due; nothing while no sound goes on.
    std::optional<std::int64_t> pump_due() const;

private:
    std::optional<ToneStream> stream_;
    ToneStarts starts_;
    std::vector<std::int16_t> chunk_;
    std::int64_t last_pump_ = 0;
};

}  // namespace glyphpad::web
