// The timing of the PC speaker's tones on the PC timer's clock: pure, driven
// by the time it is given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <source_location>

#include "runtime/core/pc_timer.hpp"

namespace glyphpad {

// Timer ticks (1 / 1193180 s) and nanoseconds on the same steady clock.
std::int64_t ticks_from_ns(std::int64_t ns);
std::int64_t ns_from_ticks_rounded_up(std::int64_t ticks);

// The pitch in Hz of a glyph code's key tone.
std::int16_t tone_frequency(std::int16_t code, std::source_location where = std::source_location::current());

// The tone now sounding and the ones waiting behind it, at the time of the
// last advance_to().
class ToneTimeline {
public:
    struct Tone {
        std::uint16_t divisor = 0;  // 1193180 div pitch; 0 for a silent tone
        std::uint32_t steps = 0;
    };

    // Counts off the steps up to `now`; a tone that ends hands over to the
    // next one at that very tick, with no gap.
    void advance_to(std::int64_t now);
    // Adds a tone at the last advance_to() time; an idle speaker starts it then.
    void queue(Tone tone);
    // Cuts the sounding tone and drops the waiting ones.
    void silence();

    bool sounding() const { return count_ > 0; }
    // Steps the sounding tone has left (0 when idle).
    std::uint32_t steps_left() const;
    // The sounding tone (steps 0 when idle) and the time it ends.
    Tone sounding_tone() const { return count_ > 0 ? tones_[0] : Tone{}; }
    std::int64_t sounding_end() const;
    // Tones waiting to start.
    std::size_t waiting() const { return count_ > 0 ? count_ - 1 : 0; }
    // play_tone waits while this holds.
    bool must_wait() const { return steps_left() >= 2 || waiting() >= 2; }
    // The earliest time at which must_wait() no longer holds.
    std::int64_t release_time() const;

private:
    static constexpr std::size_t capacity = 4;
    std::array<Tone, capacity> tones_{};  // tones_[0] is sounding when count_ > 0
    std::size_t count_ = 0;
    std::int64_t start_ = 0;  // when tones_[0] started
    std::int64_t now_ = 0;
};

}  // namespace glyphpad
