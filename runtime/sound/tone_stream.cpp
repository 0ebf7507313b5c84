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

ToneStream::ToneStream(std::uint32_t sample_rate, std::int64_t lead)
    : synth_(sample_rate), lead_(std::max<std::int64_t>(0, lead)) {}

std::size_t ToneStream::lead_samples() const {
    return static_cast<std::size_t>(lead_ * synth_.sample_rate() / ns_per_second);
}

std::int64_t ToneStream::sample_at(std::int64_t time) const {
    const std::int64_t since = std::max<std::int64_t>(0, time - anchor_);
    const std::int64_t rate = synth_.sample_rate();
    return since / ns_per_second * rate + since % ns_per_second * rate / ns_per_second;
}

void ToneStream::add(const TimedTone& tone) {
    if (tone.steps == 0) return;
    if (tone.joined && waiting_.empty() && !synth_.idle()) {
        synth_.queue(tone.divisor, tone.steps);
        return;
    }
    TimedTone waiting = tone;
    // A tone that should have joined one already given in full (only after
    // a cut, or a sound thread later than the whole tone) starts as soon as
    // it can.
    if (waiting_.empty()) waiting.joined = false;
    waiting_.push_back(waiting);
}

void ToneStream::cut() {
    synth_.cut();
    waiting_.clear();
    anchored_ = false;
    zeros_owed_ = 0;
}

void ToneStream::device_stopped() {
    if (synth_.idle()) {
        anchored_ = false;
        zeros_owed_ = 0;
        return;
    }
    // It ran dry in the middle of a sound: the rest follows a new lead.
    zeros_owed_ = lead_samples();
}

bool ToneStream::idle() const { return synth_.idle() && waiting_.empty() && zeros_owed_ == 0; }

void ToneStream::start_waiting() {
    synth_.queue(waiting_.front().divisor, waiting_.front().steps);
    waiting_.pop_front();
    while (!waiting_.empty() && waiting_.front().joined) {
        synth_.queue(waiting_.front().divisor, waiting_.front().steps);
        waiting_.pop_front();
    }
}

std::size_t ToneStream::render_due(std::span<std::int16_t> out, std::int64_t now) {
    if (idle()) return 0;
    if (synth_.idle() && !waiting_.empty()) {
        const TimedTone& next = waiting_.front();
        // After a silence longer than the lead the device has played
        // everything it was given: the sound starts afresh.
        const bool drained = anchored_ && sample_at(next.start) - given_ > static_cast<std::int64_t>(lead_samples());
        if (!anchored_ || drained) {
            const std::int64_t silence_before = std::clamp<std::int64_t>(next.start + lead_ - now, 0, lead_);
            anchor_ = next.start - silence_before;
            given_ = 0;
            anchored_ = true;
        }
    }
    std::size_t done = std::min(out.size(), zeros_owed_);
    std::fill_n(out.begin(), done, std::int16_t{0});
    zeros_owed_ -= done;
    const auto due = static_cast<std::size_t>(std::max<std::int64_t>(0, sample_at(now) - given_));
    const std::size_t wanted = done + std::min(out.size() - done, due);
    while (done < wanted) {
        std::size_t chunk = wanted - done;
        if (!waiting_.empty()) {
            const std::int64_t starts_in = sample_at(waiting_.front().start) - given_;
            if (starts_in <= 0) {
                // Its time has come; a tone still sounding by a sample
                // hands over to it directly.
                start_waiting();
                continue;
            }
            chunk = std::min(chunk, static_cast<std::size_t>(starts_in));
        }
        // The synth gives zeros once it has nothing left: the silence
        // before the next tone.
        synth_.render(out.subspan(done, chunk));
        done += chunk;
        given_ += static_cast<std::int64_t>(chunk);
    }
    return done;
}

}  // namespace glyphpad
