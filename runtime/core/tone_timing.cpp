#include "runtime/core/tone_timing.hpp"

#include <algorithm>
#include <cmath>

#include "runtime/core/checked_int.hpp"

namespace glyphpad {

namespace {
constexpr std::int64_t ns_per_second = 1'000'000'000;
// The pitch factor: the binary32 value nearest 0.32124507, 2694799 / 2^23.
constexpr float pitch_factor = 0x1.48f478p-2f;
constexpr float base_pitch = 37.0f;
static_assert(static_cast<double>(pitch_factor) == 2694799.0 / 8388608.0);
}  // namespace

std::int64_t ticks_from_ns(std::int64_t ns) {
    return ns / ns_per_second * timer_hz + ns % ns_per_second * timer_hz / ns_per_second;
}

std::int64_t ns_from_ticks_rounded_up(std::int64_t ticks) {
    return ticks / timer_hz * ns_per_second + (ticks % timer_hz * ns_per_second + timer_hz - 1) / timer_hz;
}

std::int16_t tone_frequency(std::int16_t code, std::source_location where) {
    double pitch = static_cast<double>(code) * static_cast<double>(pitch_factor) + static_cast<double>(base_pitch);
    return checked16(static_cast<std::int64_t>(std::nearbyint(pitch)), where);
}

void ToneTimeline::advance_to(std::int64_t now) {
    now_ = std::max(now_, now);
    while (count_ > 0) {
        std::int64_t end = start_ + static_cast<std::int64_t>(tones_[0].steps) * step_ticks;
        if (now_ < end) break;
        std::move(tones_.begin() + 1, tones_.begin() + static_cast<std::ptrdiff_t>(count_), tones_.begin());
        --count_;
        start_ = end;
    }
}

void ToneTimeline::queue(Tone tone) {
    if (tone.steps == 0 || count_ == capacity) return;
    if (count_ == 0) start_ = now_;
    tones_[count_++] = tone;
}

void ToneTimeline::silence() { count_ = 0; }

std::uint32_t ToneTimeline::steps_left() const {
    if (count_ == 0) return 0;
    auto done = static_cast<std::uint32_t>((now_ - start_) / step_ticks);
    return tones_[0].steps - done;
}

std::int64_t ToneTimeline::sounding_end() const {
    if (count_ == 0) return now_;
    return start_ + static_cast<std::int64_t>(tones_[0].steps) * step_ticks;
}

std::int64_t ToneTimeline::release_time() const {
    if (count_ == 0) return now_;
    std::int64_t start = start_;
    std::size_t current = 0;
    // While two or more wait, only the end of the sounding tone changes that.
    while (count_ - current - 1 >= 2) {
        start += static_cast<std::int64_t>(tones_[current].steps) * step_ticks;
        ++current;
    }
    std::int64_t steps = std::max<std::int64_t>(0, static_cast<std::int64_t>(tones_[current].steps) - 1);
    return std::max(now_, start + steps * step_ticks);
}

}  // namespace glyphpad
