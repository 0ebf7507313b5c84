// The PC's programmable interval timer, whose clock times the speaker's tones.
#pragma once

#include <cstdint>

namespace glyphpad {

constexpr std::int64_t timer_hz = 1193180;  // the timer's input clock
constexpr std::int64_t step_ticks = 2048;   // one tone step, a 32nd of a clock tick

}  // namespace glyphpad
