// The PC speaker as samples: timer tones rendered as band-limited square waves.
//
// A tone is given as the PC timer does it: a divisor q of the 1193180 Hz timer
// clock (pitch 1193180 / q Hz) and a length in steps of 2048 timer ticks.
// Times are kept in exact integers (units of 1 / (1193180 * rate) s), so tone
// boundaries land on the sample nearest their true time and never drift, and
// the pitch is exact. Tones queued one after another follow without a gap.
//
// The wave keeps its square shape and all its harmonics (these pitches are
// too low for small speakers; the harmonics are what is heard). Only the edges
// are smoothed (PolyBLEP, against aliasing), and a sound that starts from
// silence or ends in silence is faded over about 1 ms so it does not click.
// Tones joined to each other are not faded.
//
// No threads, no clock, no device: the caller pulls samples with render().
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

#include "runtime/core/pc_timer.hpp"

namespace glyphpad {

class ToneSynth {
public:
    // Peak sample value: about -12 dBFS.
    static constexpr int peak = 8192;
    // At most this many tones wait behind the sounding one; queue() refuses more.
    static constexpr std::size_t max_queued = 4096;

    // sample_rate in Hz; 0 is taken as 1.
    explicit ToneSynth(std::uint32_t sample_rate);

    std::uint32_t sample_rate() const { return rate_; }
    // The length of a fade in and of a fade out, in samples.
    std::size_t fade_samples() const { return static_cast<std::size_t>(fade_samples_); }

    // Appends a tone of timer_hz / divisor Hz lasting steps * 2048 ticks.
    // divisor 0, or a pitch at or above half the sample rate, is a rest: it
    // renders zeros and still takes its time. A tone with 0 steps is nothing.
    // Returns false (and drops the tone) when max_queued tones already wait.
    bool queue(std::uint16_t divisor, std::uint32_t steps);

    // Stops the sounding tone at once and drops the waiting ones.
    void cut();

    // True when nothing is sounding, resting or waiting: render() would give
    // only zeros until the next queue().
    bool idle() const;

    // How many samples render() would still give that belong to the tones
    // queued so far. A sound's fade out is decided only when its last
    // fade_samples() + 1 samples are computed: a tone queued before then
    // joins without a fade.
    std::int64_t samples_left() const;

    // Fills `out` with mono samples. Returns how many of them belong to tones
    // (rests included); the samples after those, if any, are zeros and the
    // synth is idle. A tone queued while idle starts at the first sample of
    // the next render().
    std::size_t render(std::span<std::int16_t> out);

private:
    struct Queued {
        std::uint16_t divisor;
        std::uint32_t steps;
    };
    // The tone being rendered. Times are absolute in fine units.
    struct Active {
        std::uint16_t divisor = 0;
        bool sounding = false;
        std::int64_t end = 0;     // first time after the tone
        std::int64_t period = 0;  // divisor * rate
        std::int64_t high = 0;    // length of the high half
        std::int64_t phase = 0;   // phase at the last time it was advanced to
    };
    // One computed sample, before the fade and the scaling.
    struct Sample {
        double value = 0.0;  // square wave level plus edge corrections
        double gain = 0.0;   // fade, 0..1
        bool sounding = false;
        bool in_tone = false;
    };

    bool sounding_divisor(std::uint16_t divisor) const;
    void begin(const Queued& next, std::int64_t start, const Active* before);
    template <class OnEdge>
    void advance(std::int64_t distance, std::int64_t from, OnEdge&& on_edge);
    Sample step();
    std::int16_t emit(const Sample& s) const;

    std::uint32_t rate_;
    std::int64_t fade_samples_;  // length of a fade, in samples
    std::deque<Queued> queue_;
    Active tone_;
    bool have_tone_ = false;
    // The last computed sample is held back one sample: an edge between it
    // and the next one corrects both.
    Sample pending_;
    bool have_pending_ = false;
    std::int64_t time_;  // time of the last computed sample
};

}  // namespace glyphpad
