#include "runtime/keyboard/stop_key_hold.hpp"

namespace glyphpad::keys {

namespace {

bool is_held_stop(const std::optional<PcKey>& key) { return key && key->kind == PcKey::Kind::held_stop; }

constexpr PcKey character_28 = PcKey::character(28);

}  // namespace

std::optional<PcKey> StopKeyHold::start(Stroke stroke, std::int64_t now_ns) {
    state_ = State::held;
    by_reports_ = stroke == Stroke::report;
    repeated_ = false;
    since_ns_ = last_ns_ = now_ns;
    return character_28;
}

// A repeat of the held chord: the break once it has been held long enough,
// nothing before and after.
std::optional<PcKey> StopKeyHold::held_on(std::int64_t now_ns) {
    last_ns_ = now_ns;
    repeated_ = true;
    if (state_ == State::held && now_ns - since_ns_ >= hold_ns) {
        state_ = State::spent;
        return PcKey::break_press();
    }
    return std::nullopt;
}

// A palm: Ctrl+\ among other keys down gives what it gives alone, 28 for its
// press and nothing for its repeats, but holds nothing.
std::optional<PcKey> StopKeyHold::take(Stroke stroke, std::optional<PcKey> key, std::int64_t now_ns,
                                       OtherKeys others) {
    const bool palm = others == OtherKeys::down && is_held_stop(key);
    // Keys down that no stroke told of end a hold ...
    if (palm && state_ == State::held) state_ = State::spent;
    const std::optional<PcKey> given = take_stroke(stroke, key, now_ns);
    // ... and a press among them starts none.
    if (palm && state_ == State::held) state_ = State::spent;
    return given;
}

std::optional<PcKey> StopKeyHold::take_stroke(Stroke stroke, std::optional<PcKey> key, std::int64_t now_ns) {
    switch (stroke) {
        case Stroke::release:
            // Either key let go, or any other: the hold is over.
            state_ = State::idle;
            return std::nullopt;
        case Stroke::press:
            if (!is_held_stop(key)) break;
            return start(stroke, now_ns);
        case Stroke::repeat:
            if (!is_held_stop(key)) return key;  // other keys repeat as a PC repeats them
            if (state_ == State::idle) return std::nullopt;  // its press was not seen
            return held_on(now_ns);
        case Stroke::report: {
            if (!is_held_stop(key)) break;
            const std::int64_t gap = repeated_ ? next_repeat_gap_ns : first_repeat_gap_ns;
            if (state_ != State::idle && by_reports_ && now_ns - last_ns_ <= gap) return held_on(now_ns);
            return start(stroke, now_ns);
        }
    }
    // Any other key pressed ends the hold, and goes on as itself.
    state_ = State::idle;
    return key;
}

std::optional<std::int64_t> StopKeyHold::deadline() const {
    if (state_ != State::held || by_reports_) return std::nullopt;
    return since_ns_ + hold_ns;
}

std::optional<PcKey> StopKeyHold::due(std::int64_t now_ns, OtherKeys others) {
    const std::optional<std::int64_t> end = deadline();
    if (!end || now_ns < *end) return std::nullopt;
    state_ = State::spent;
    if (others == OtherKeys::down) return std::nullopt;
    return PcKey::break_press();
}

}  // namespace glyphpad::keys
