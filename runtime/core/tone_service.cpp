#include "runtime/core/tone_service.hpp"

#include <algorithm>
#include <cmath>

#include "runtime/core/break_check.hpp"
#include "runtime/core/failure.hpp"
#include "runtime/core/host.hpp"
#include "runtime/core/waiting.hpp"

namespace glyphpad {

namespace {

// The speaker's state, owned by the program's thread. Its clock is the
// host's steady clock: the tone lengths are counted on it, never on the
// sound device, so the pacing is the same with or without one.
ToneTimeline timeline;

std::int64_t now_ticks() { return ticks_from_ns(host().now()); }

}  // namespace

void play_tone(std::int16_t pitch, float duration, std::source_location where) {
    if (duration < 0.0f) raise_failure(Failure::illegal_function_call, where);
    if (duration == 0.0f) {
        silence_tones();
        return;
    }
    if (std::nearbyint(static_cast<double>(duration)) > 65535.0) raise_failure(Failure::illegal_function_call, where);
    auto n = static_cast<std::uint32_t>(std::min(65535.0, std::nearbyint(22.0 * static_cast<double>(duration))));
    if (n == 0) return;

    const bool pitch_ok = pitch == 0 || pitch >= 37;
    const ToneTimeline::Tone tone{static_cast<std::uint16_t>(pitch_ok && pitch != 0 ? timer_hz / pitch : 0),
                                  std::min<std::uint32_t>(65535, n + n / 2)};
    // A tone that follows one still sounding starts when the tones before it
    // end, however long the wait below takes: it goes to the speaker at
    // once, so that its join does not hang on this thread waking in time.
    // Only a stop can come between, and the stop silences it.
    bool handed_over = false;
    for (;;) {
        check_break();
        timeline.advance_to(now_ticks());
        if (!handed_over && pitch_ok && timeline.sounding()) {
            host().speaker_play(tone.divisor, tone.steps);
            handed_over = true;
        }
        if (!timeline.must_wait()) break;
        sleep_until(ns_from_ticks_rounded_up(timeline.release_time()), true);
    }

    if (!pitch_ok) raise_failure(Failure::illegal_function_call, where);
    timeline.queue(tone);
    if (!handed_over) host().speaker_play(tone.divisor, tone.steps);
}

void silence_tones() {
    timeline.silence();
    host().speaker_silence();
}

const ToneTimeline& tone_timeline() { return timeline; }

void reset_tones() { timeline = ToneTimeline{}; }

}  // namespace glyphpad
