// The sounds in a recording from a null sink, as the ear takes them apart:
// runs of samples above the noise floor, split by silences of 10 ms or more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace glyphpad::testing::web {

struct Sound {
    double start, length;  // seconds
};

inline std::vector<Sound> sounds_in(const std::vector<std::int16_t>& samples, unsigned rate) {
    std::vector<Sound> sounds;
    const std::size_t gap = rate / 100;
    std::size_t first = 0, last = 0;
    bool in_sound = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) < 64) continue;
        if (in_sound && i - last > gap) {
            sounds.push_back({double(first) / rate, double(last + 1 - first) / rate});
            in_sound = false;
        }
        if (!in_sound) first = i;
        in_sound = true;
        last = i;
    }
    if (in_sound) sounds.push_back({double(first) / rate, double(last + 1 - first) / rate});
    return sounds;
}

}  // namespace glyphpad::testing::web
