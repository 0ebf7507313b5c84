// play_tone: tones that sound in the background while the program goes on.
#pragma once

#include <cstdint>
#include <source_location>

#include "runtime/core/tone_timing.hpp"

namespace glyphpad {

// Queues a tone of `pitch` Hz (0: silent) for `duration` clock ticks; waits
// first while the sounding tone has two or more steps left or two tones wait.
// A tone that joins the sounding one goes to the speaker before that wait.
void play_tone(std::int16_t pitch, float duration, std::source_location where = std::source_location::current());

// Cuts the sounding tone and drops the waiting ones.
void silence_tones();

// The tone state, as the program's thread last saw it.
const ToneTimeline& tone_timeline();
void reset_tones();

}  // namespace glyphpad
