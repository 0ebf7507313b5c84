// The tone as rendered: its pitch and length. How soon it is heard is
// measured on a sound server (sink_tone_figures.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "bench/figures.hpp"
#include "runtime/sound/tone_synth.hpp"
#include "runtime/core/tone_timing.hpp"

namespace glyphpad::bench {

namespace {

void rendered_tone_figures() {
    // Glyph 65's tone: 58 Hz for one clock tick (33 steps).
    const std::uint32_t rate = 48000;
    const std::uint16_t divisor = static_cast<std::uint16_t>(timer_hz / 58);
    ToneSynth synth(rate);
    synth.queue(divisor, 33);
    std::vector<std::int16_t> samples(rate);
    std::size_t length = synth.render(samples);
    // Rising zero crossings give the period; the first and last are whole periods apart.
    std::vector<double> rising;
    for (std::size_t i = 1; i < length; ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0)
            rising.push_back(static_cast<double>(i - 1) + static_cast<double>(-samples[i - 1]) / (samples[i] - samples[i - 1]));
    double pitch = rising.size() >= 2 ? static_cast<double>(rising.size() - 1) * rate / (rising.back() - rising.front()) : 0.0;
    print_figure("rendered_tone_pitch", pitch, "Hz", "(glyph 65: 1193180 / " + std::to_string(divisor) + " = " +
                                                       std::to_string(1193180.0 / divisor) + " Hz)");
    print_figure("rendered_tone_length", 1000.0 * static_cast<double>(length) / rate, "ms", "(33 steps: 56.640 ms)");
}

}  // namespace

void tone_figures() {
    rendered_tone_figures();
}

}  // namespace glyphpad::bench
