#include "runtime/sound/tone_synth.hpp"

#include <algorithm>
#include <cmath>

namespace glyphpad {

// Time is counted in fine units of 1 / (timer_hz * rate) s: a sample lasts
// timer_hz units and a timer tick lasts rate units, so both are exact.
// Sample n stands for the instant n * timer_hz (the time of the last computed
// sample is time_). A tone covers the samples whose instants fall in
// [start, end); a sound that starts from idle starts half a sample before
// its first sample, so every boundary lands on the sample nearest to it.
//
// Within a tone the wave is high for the first ceil(q / 2) ticks of each
// period and low for the rest, as the timer's square wave mode gives it.

namespace {

constexpr std::uint32_t min_rate = 1000;
constexpr std::uint32_t max_rate = 768000;
// Longest tone, in fine units; far above any real use, it keeps the sums in
// range.
constexpr std::int64_t max_tone_length = std::int64_t{1} << 61;
// Times are moved back towards zero once they pass this.
constexpr std::int64_t rebase_after = std::int64_t{1} << 60;

std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

}  // namespace

ToneSynth::ToneSynth(std::uint32_t sample_rate)
    : rate_(std::clamp(sample_rate, min_rate, max_rate)),
      fade_samples_(std::max<std::int64_t>(1, (rate_ + 500) / 1000)),
      time_(-timer_hz) {}

bool ToneSynth::sounding_divisor(std::uint16_t divisor) const {
    // Below half the sample rate: timer_hz / q < rate / 2.
    return divisor != 0 && std::int64_t{divisor} * rate_ > 2 * timer_hz;
}

bool ToneSynth::queue(std::uint16_t divisor, std::uint32_t steps) {
    if (steps == 0) return true;
    if (queue_.size() >= max_queued) return false;
    queue_.push_back({divisor, steps});
    return true;
}

void ToneSynth::cut() {
    queue_.clear();
    have_tone_ = false;
    have_pending_ = false;
    time_ = -timer_hz;
}

bool ToneSynth::idle() const { return !have_tone_ && queue_.empty() && !have_pending_; }

std::int64_t ToneSynth::samples_left() const {
    const std::int64_t held = have_pending_ ? 1 : 0;
    if (!have_tone_ && queue_.empty()) return held;
    constexpr std::int64_t c = timer_hz;
    // Where the last queued tone ends; a sound from idle starts half a
    // sample before the next sample.
    std::int64_t end = have_tone_ ? tone_.end : time_ + c - c / 2;
    for (const Queued& q : queue_) end += std::min(std::int64_t{q.steps} * step_ticks * rate_, max_tone_length);
    // The samples at time_ + k * c, k >= 1, that fall before the end.
    const std::int64_t after = end > time_ ? ceil_div(end - time_, c) - 1 : 0;
    return held + after;
}

void ToneSynth::begin(const Queued& next, std::int64_t start, const Active* before) {
    const std::int64_t length = std::min(
        std::int64_t{next.steps} * step_ticks * rate_, max_tone_length);
    Active t;
    t.divisor = next.divisor;
    t.end = start + length;
    t.sounding = sounding_divisor(next.divisor);
    if (t.sounding) {
        t.period = std::int64_t{next.divisor} * rate_;
        t.high = (std::int64_t{next.divisor} + 1) / 2 * rate_;
        const bool after_sound = before != nullptr && before->sounding;
        if (after_sound && before->divisor == next.divisor) {
            // Same pitch: the wave simply goes on.
            t.phase = (before->phase + 1) % t.period;
        } else if (after_sound && before->phase >= before->high) {
            // The old wave is low: start the new one in its low half, so the
            // join makes no extra edge.
            t.phase = t.high;
        } else {
            t.phase = 0;
        }
    }
    tone_ = t;
    have_tone_ = true;
}

// Moves the sounding tone's phase on by `distance` from time `from`, calling
// on_edge(time, jump) for each edge in (from, from + distance]. A jump is in
// wave levels: +2 rising, -2 falling.
template <class OnEdge>
void ToneSynth::advance(std::int64_t distance, std::int64_t from, OnEdge&& on_edge) {
    if (!tone_.sounding) return;
    Active& a = tone_;
    std::int64_t at = from;
    while (distance > 0) {
        const bool high = a.phase < a.high;
        const std::int64_t to_edge = (high ? a.high : a.period) - a.phase;
        if (to_edge > distance) {
            a.phase += distance;
            return;
        }
        at += to_edge;
        distance -= to_edge;
        a.phase = high ? a.high : 0;
        on_edge(at, high ? -2 : 2);
    }
}

ToneSynth::Sample ToneSynth::step() {
    constexpr std::int64_t c = timer_hz;
    if (time_ > rebase_after && have_tone_) {
        // Only differences of times matter; keep them small.
        tone_.end -= time_;
        time_ = 0;
    }
    const std::int64_t t = time_ + c;
    std::int64_t from = time_;
    time_ = t;

    // PolyBLEP: an edge at fraction d of a sample before this one moves the
    // previous sample by jump/2 * d^2 and this one by -jump/2 * (1 - d)^2.
    double pending_fix = 0.0;
    double fix = 0.0;
    const auto on_edge = [&](std::int64_t at, int jump) {
        const double d = static_cast<double>(t - at) / static_cast<double>(c);
        const double half = 0.5 * jump;
        pending_fix += half * d * d;
        fix -= half * (1.0 - d) * (1.0 - d);
    };
    const auto level = [](const Active& a) { return a.phase < a.high ? 1 : -1; };

    Sample cur;
    if (!have_tone_) {
        if (queue_.empty()) return cur;
        const Queued next = queue_.front();
        queue_.pop_front();
        from = t - c / 2;
        begin(next, from, nullptr);
    }
    while (tone_.end <= t) {
        // The old tone up to its end: its edges before the end are its own.
        advance(tone_.end - 1 - from, from, on_edge);
        if (queue_.empty()) {
            have_tone_ = false;
            break;
        }
        const Active before = tone_;
        const Queued next = queue_.front();
        queue_.pop_front();
        begin(next, before.end, &before);
        if (before.sounding && tone_.sounding) {
            const int jump = level(tone_) - level(before);
            if (jump != 0) on_edge(before.end, jump);
        }
        from = before.end;
    }
    if (have_tone_) {
        advance(t - from, from, on_edge);
        cur.in_tone = true;
        cur.sounding = tone_.sounding;
        if (cur.sounding) cur.value = level(tone_) + fix;
    }

    const bool pending_sounds = have_pending_ && pending_.sounding;
    if (pending_sounds) pending_.value += pending_fix;

    if (cur.sounding) {
        // Fade in from silence, out before silence; straight on otherwise.
        const double slope = 1.0 / static_cast<double>(fade_samples_);
        double gain = (pending_sounds ? pending_.gain : 0.0) + slope;
        const bool sound_follows = !queue_.empty() && sounding_divisor(queue_.front().divisor);
        if (!sound_follows) {
            const std::int64_t left = ceil_div(tone_.end - t, c);  // this sample included
            gain = std::min(gain, static_cast<double>(left) * slope);
        }
        cur.gain = std::min(gain, 1.0);
    }
    return cur;
}

std::int16_t ToneSynth::emit(const Sample& s) const {
    if (!s.sounding) return 0;
    const long v = std::lround(peak * s.gain * s.value);
    return static_cast<std::int16_t>(std::clamp(v, -32767L, 32767L));
}

std::size_t ToneSynth::render(std::span<std::int16_t> out) {
    std::size_t in_stream = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!have_pending_) {
            if (!have_tone_ && queue_.empty()) {
                out[i] = 0;
                continue;
            }
            pending_ = step();
            if (!pending_.in_tone) {
                // Tones shorter than a sample went by between two samples.
                time_ = -timer_hz;
                out[i] = 0;
                continue;
            }
            have_pending_ = true;
        }
        const Sample next = step();
        out[i] = emit(pending_);
        in_stream = i + 1;
        pending_ = next;
        if (!next.in_tone) {
            // The last tone is out: idle, and the next sound starts afresh.
            have_pending_ = false;
            time_ = -timer_hz;
        }
    }
    return in_stream;
}

}  // namespace glyphpad
