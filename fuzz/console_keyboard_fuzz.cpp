// libFuzzer target for the Linux console's raw keyboard reader: any bytes
// the console may send (key numbers with the release bit, the three-byte
// long numbers, releases of keys never pressed, the PC's scan code prefixes
// 0xE0 and 0xE1 and Pause's six bytes, which in this mode are releases and
// presses of other keys), at any times, through the reader and the stop
// key's hold rule as the console host takes them.
//
// Input:
//   byte 0       the LED bits the console had when the toy took it
//   then pairs   [gap][byte]: the time since the byte before (gap_ns), the byte
//
// Checked on every input:
// - every key is a valid PC key; a release gives none but for a number past
//   the table's end; a modifier or lock key gives none;
// - the reader is deterministic: a second reader fed the same gives the same;
// - the keys held down are exactly those pressed and not yet released: each
//   stroke is a press, a repeat (pressed again while down) or a release as a
//   model of the bytes says, and the keys it counts down are the model's;
// - a lock's LED changes on the first press of its key only;
// - nothing stops the toy but Ctrl+Pause (Pause pressed or repeated with Ctrl
//   and without Alt) and Ctrl+\ held alone for two seconds since its press,
//   once per press.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/key_properties.hpp"
#include "runtime/console/console_keyboard.hpp"
#include "runtime/keyboard/stop_key_hold.hpp"

namespace {

using glyphpad::PcKey;
using glyphpad::console::ConsoleKeyboard;
using glyphpad::console::ConsoleStroke;
using glyphpad::fuzz::fail;
namespace keys = glyphpad::keys;
namespace led = glyphpad::console::led;

constexpr const char* target = "console keyboard";

// linux/input-event-codes.h
constexpr std::uint16_t key_left_ctrl = 29, key_right_ctrl = 97, key_left_alt = 56, key_right_alt = 100,
                        key_backslash = 43, key_102nd = 86, key_caps_lock = 58, key_num_lock = 69,
                        key_pause = 119;
constexpr std::size_t key_numbers = 1024;

// The console's bytes as key numbers, read the way the kernel writes them.
class ByteModel {
public:
    struct Event {
        std::uint16_t code;
        bool pressed;
    };

    std::optional<Event> feed(std::uint8_t byte) {
        const bool release = (byte & 0x80) != 0;
        const std::uint16_t low = byte & 0x7F;
        if (long_bytes_ == 1) {
            high_ = low;
            long_bytes_ = 2;
            return std::nullopt;
        }
        if (long_bytes_ == 2) {
            long_bytes_ = 0;
            return Event{static_cast<std::uint16_t>(high_ << 7 | low), !long_release_};
        }
        if (low == 0) {
            long_bytes_ = 1;
            long_release_ = release;
            return std::nullopt;
        }
        return Event{low, !release};
    }

private:
    int long_bytes_ = 0;
    bool long_release_ = false;
    std::uint16_t high_ = 0;
};

bool same(const std::optional<ConsoleStroke>& a, const std::optional<ConsoleStroke>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->stroke == b->stroke && a->key == b->key && a->others == b->others);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    glyphpad::fuzz::EventReader input(data, size);
    const std::uint8_t leds_at_start = input.byte() & (led::scroll_lock | led::num_lock | led::caps_lock);
    ConsoleKeyboard keyboard(leds_at_start);
    ConsoleKeyboard again(leds_at_start);
    ByteModel model;
    std::bitset<key_numbers> down;
    glyphpad::fuzz::PressedHoldWatch watch;
    auto ctrl = [&] { return down[key_left_ctrl] || down[key_right_ctrl]; };
    auto alt = [&] { return down[key_left_alt] || down[key_right_alt]; };
    keys::StopKeyHold hold;
    std::int64_t now = 0;

    // The console host's reader wakes for the hold's deadline when no byte comes first.
    auto wake_for_hold = [&](std::int64_t until) {
        const auto deadline = hold.deadline();
        if (!deadline || *deadline > until) return;
        if (glyphpad::fuzz::is_break(hold.due(*deadline, keyboard.others())))
            watch.hold_break(*deadline, down.count(), target);
    };

    while (!input.done()) {
        now += glyphpad::fuzz::gap_ns(input.byte());
        const std::uint8_t byte = input.byte();
        wake_for_hold(now);

        const std::uint8_t leds_before = keyboard.leds();
        const std::optional<ConsoleStroke> stroke = keyboard.feed(byte);
        if (!same(stroke, again.feed(byte))) fail(target, "two readers fed the same bytes differ");
        const std::optional<ByteModel::Event> event = model.feed(byte);
        if (!event) {
            if (stroke) fail(target, "a stroke from the first bytes of a long number");
            continue;
        }
        if (!stroke) fail(target, "no stroke for a whole key number");

        const bool known = event->code < key_numbers;
        const bool was_down = known && down[event->code];
        const keys::Stroke expected = !event->pressed ? keys::Stroke::release
                                      : was_down      ? keys::Stroke::repeat
                                                      : keys::Stroke::press;
        if (stroke->stroke != expected) fail(target, "a press, repeat or release where the bytes say another");
        if (stroke->key && !glyphpad::fuzz::is_valid_pc_key(*stroke->key)) fail(target, "a key that is no PC key");
        if (!event->pressed && stroke->key && known) fail(target, "a release that gives a key");
        if (known) down[event->code] = event->pressed;
        if (stroke->others != keys::other_keys_from_count(down.count()) || keyboard.others() != stroke->others)
            fail(target, "the keys counted down are not those pressed and not yet released");

        std::uint8_t lock_flip = 0;
        if (expected == keys::Stroke::press && event->code == key_caps_lock) lock_flip = led::caps_lock;
        if (expected == keys::Stroke::press && event->code == key_num_lock) lock_flip = led::num_lock;
        if (keyboard.leds() != (leds_before ^ lock_flip)) fail(target, "a lock changed but by its key's first press");
        const bool breaks_key = glyphpad::fuzz::is_break(stroke->key);
        if (breaks_key && !(event->code == key_pause && ctrl() && !alt()))
            fail(target, "the break from a key that is not Ctrl+Pause");

        if (expected != keys::Stroke::repeat) {
            const bool backslash = event->code == key_backslash || event->code == key_102nd;
            watch.changed(event->pressed && backslash && ctrl() && !alt(), now);
        }
        const auto given = hold.take(stroke->stroke, stroke->key, now, stroke->others);
        if (glyphpad::fuzz::is_break(given) && !breaks_key) watch.hold_break(now, down.count(), target);
        if (given && !glyphpad::fuzz::is_valid_pc_key(*given)) fail(target, "the hold rule gave a key that is no PC key");
    }
    // The console falls silent: only the hold's deadline may still come.
    wake_for_hold(now + keys::StopKeyHold::hold_ns);
    return 0;
}
