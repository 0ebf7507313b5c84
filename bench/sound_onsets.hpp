// Pairs the keys sent with the sounds a null sink recorded: each key's
// onset is the time to the first sound that starts after it, within `window`.
#pragma once

#include <chrono>
#include <vector>

namespace glyphpad::bench {

using SoundClock = std::chrono::steady_clock;

// In milliseconds, one per key whose sound came within `window`; `starts`
// sorted.
std::vector<double> sound_onsets(const std::vector<SoundClock::time_point>& sent,
                                 const std::vector<SoundClock::time_point>& starts, SoundClock::duration window);

// The middle value (the upper one of an even count); NaN for none.
double median_of(std::vector<double> values);

}  // namespace glyphpad::bench
