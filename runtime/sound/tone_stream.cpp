#include "runtime/sound/tone_stream.hpp"

#include <algorithm>

namespace glyphpad {

namespace {

constexpr std::int64_t ns_per_second = 1'000'000'000;

// A tone's length in nanoseconds (at most 65535 steps: far within range).
std::int64_t tone_length(std::uint32_t steps) {
    return static_cast<std::int64_t>(steps) * step_ticks * ns_per_second / timer_hz;
}

}  // namespace

TimedTone ToneStarts::place(std::uint16_t divisor, std::uint32_t steps, std::int64_t now) {
    TimedTone tone{divisor, steps, now, placed_ && now < end_};
    if (tone.joined) tone.start = end_;
    end_ = tone.start + tone_length(steps);
    placed_ = true;
    return tone;
}

void ToneStarts::silence() { placed_ = false; }

ToneStream::ToneStream(std::uint32_t sample_rate, std::int64_t decide_margin)
    : synth_(sample_rate), decide_margin_(std::max<std::int64_t>(0, decide_margin)) {}

std::int64_t ToneStream::sample_at(std::int64_t time) const {
    const std::int64_t since = std::max<std::int64_t>(0, time - anchor_);
    const std::int64_t rate = synth_.sample_rate();
    return since / ns_per_second * rate + since % ns_per_second * rate / ns_per_second;
}

void ToneStream::add(const TimedTone& tone) {
    if (tone.steps == 0) return;
    last_end_ = tone.start + tone_length(tone.steps);
    if (tone.joined && waiting_.empty() && !synth_.idle()) {
        // Before its fade out is computed the sounding tone goes straight
        // on into this one; in the middle of it, the fade turns back.
        synth_.queue(tone.divisor, tone.steps);
        return;
    }
    waiting_.push_back(tone);
}

void ToneStream::cut() {
    synth_.cut();
    waiting_.clear();
    anchored_ = false;
    zeros_owed_ = 0;
}

void ToneStream::device_stopped() {
    anchored_ = false;
    zeros_owed_ = 0;
}

bool ToneStream::idle() const { return synth_.idle() && waiting_.empty() && zeros_owed_ == 0; }

std::int64_t ToneStream::held_back(std::int64_t now) const {
    // With a tone waiting behind a silence, the sound's end is known.
    if (synth_.idle() || !waiting_.empty() || now >= last_end_ - decide_margin_) return 0;
    // The fade out, the sample computed ahead of the one given, and one for
    // the rounding of the timeline to samples.
    return static_cast<std::int64_t>(synth_.fade_samples()) + 2;
}

bool ToneStream::ready(std::int64_t now) const {
    return zeros_owed_ > 0 || !waiting_.empty() || synth_.samples_left() > held_back(now);
}

std::optional<std::int64_t> ToneStream::next_due() const {
    if (synth_.idle() || !waiting_.empty()) return std::nullopt;
    return last_end_ - decide_margin_;
}

void ToneStream::start_waiting() {
    synth_.queue(waiting_.front().divisor, waiting_.front().steps);
    waiting_.pop_front();
    while (!waiting_.empty() && waiting_.front().joined) {
        synth_.queue(waiting_.front().divisor, waiting_.front().steps);
        waiting_.pop_front();
    }
}

std::size_t ToneStream::render(std::span<std::int16_t> out, std::int64_t now) {
    std::size_t done = 0;
    while (done < out.size()) {
        const auto room = static_cast<std::int64_t>(out.size() - done);
        if (zeros_owed_ > 0) {
            const std::int64_t n = std::min(zeros_owed_, room);
            std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(done), n, std::int16_t{0});
            done += static_cast<std::size_t>(n);
            given_ += n;
            zeros_owed_ -= n;
            continue;
        }
        if (synth_.idle()) {
            if (waiting_.empty()) break;
            const TimedTone& next = waiting_.front();
            if (!anchored_) {
                // A fresh sound: its first sample is heard as soon as the
                // device can play it.
                anchor_ = next.start;
                given_ = 0;
                anchored_ = true;
            } else if (!next.joined) {
                // The device still plays: the timeline's silence between.
                zeros_owed_ = std::max<std::int64_t>(0, sample_at(next.start) - given_);
            }
            start_waiting();
            continue;
        }
        const std::int64_t left = synth_.samples_left();
        if (left <= 0) {
            synth_.cut();  // tones too short for a sample: nothing to give
            continue;
        }
        const std::int64_t known = left - held_back(now);
        if (known <= 0) break;
        const std::int64_t n = std::min(known, room);
        synth_.render(out.subspan(done, static_cast<std::size_t>(n)));
        done += static_cast<std::size_t>(n);
        given_ += n;
    }
    return done;
}

}  // namespace glyphpad
