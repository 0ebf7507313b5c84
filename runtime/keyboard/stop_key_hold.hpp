// Ctrl+\ as the stop key for keyboards without Pause, made safe from a palm:
// a press gives the character 28, as a PC gives it, and only Ctrl and \ held
// down together for two seconds, with no other key pressed and no other key
// down, give the break. Ctrl+Pause stays the break at once; that rule is the
// PC keyboard's.
//
// Pure: every host feeds it its key strokes with their times, and what it
// knows of the other keys down, on its one keyboard thread, and delivers
// what comes out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "runtime/keyboard/pc_key.hpp"

namespace glyphpad::keys {

enum class Stroke : std::uint8_t {
    press,
    repeat,   // the key's own repeat while it is held
    release,  // of any key
    // A terminal's report of a key: a press or a repeat, it cannot say which.
    // A run of reports of Ctrl+\ close enough together counts as the key
    // held. A terminal that names repeats and releases (kitty's protocol)
    // still reports the press as such, since it may be a repeat.
    report,
};

// Whether a key is down besides the chord's own two, Ctrl and \, as a
// stroke comes or a hold's deadline passes. A window and the console see
// every key down; a terminal sees none, and the rule then goes by the
// strokes alone.
enum class OtherKeys : std::uint8_t { unknown, up, down };

// From the number of keys a host sees down, the chord's own among them.
constexpr OtherKeys other_keys_from_count(std::size_t keys_down) {
    return keys_down > 2 ? OtherKeys::down : OtherKeys::up;
}

class StopKeyHold {
public:
    static constexpr std::int64_t hold_ns = 2'000'000'000;
    // A terminal's run: the first repeat comes within this of the press ...
    static constexpr std::int64_t first_repeat_gap_ns = 1'000'000'000;
    // ... and every later one within this of the one before.
    static constexpr std::int64_t next_repeat_gap_ns = 300'000'000;

    // What a stroke of `key` (as pc_key_for gave it; nothing for a discarded
    // chord or a modifier alone) at `now_ns` gives: a key for the queue, the
    // break, or nothing. Keys other than Ctrl+\ pass through unchanged, but
    // for releases, which give nothing. A press of Ctrl+\ with another key
    // down gives 28 and starts no hold; another key down ends a hold.
    std::optional<PcKey> take(Stroke stroke, std::optional<PcKey> key, std::int64_t now_ns, OtherKeys others);

    // When a host that sees releases must call due() if no stroke comes
    // first: the end of a hold in progress. Nothing when none is.
    std::optional<std::int64_t> deadline() const;
    // The break when the hold has lasted to its deadline, with no other key
    // down then.
    std::optional<PcKey> due(std::int64_t now_ns, OtherKeys others);

    void reset() { *this = StopKeyHold{}; }

private:
    std::optional<PcKey> take_stroke(Stroke stroke, std::optional<PcKey> key, std::int64_t now_ns);
    std::optional<PcKey> start(Stroke stroke, std::int64_t now_ns);
    std::optional<PcKey> held_on(std::int64_t now_ns);

    enum class State : std::uint8_t { idle, held, spent };
    State state_ = State::idle;
    bool by_reports_ = false;  // a terminal's run: no release will end it
    bool repeated_ = false;
    std::int64_t since_ns_ = 0;
    std::int64_t last_ns_ = 0;
};

}  // namespace glyphpad::keys
