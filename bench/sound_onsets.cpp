#include "bench/sound_onsets.hpp"

#include <algorithm>
#include <cmath>

namespace glyphpad::bench {

std::vector<double> sound_onsets(const std::vector<SoundClock::time_point>& sent,
                                 const std::vector<SoundClock::time_point>& starts, SoundClock::duration window) {
    std::vector<double> delays;
    for (const SoundClock::time_point at : sent) {
        const auto heard = std::lower_bound(starts.begin(), starts.end(), at);
        if (heard != starts.end() && *heard - at < window)
            delays.push_back(std::chrono::duration<double, std::milli>(*heard - at).count());
    }
    return delays;
}

double median_of(std::vector<double> values) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace glyphpad::bench
