// The Linux console's keyboard in its raw mode (K_MEDIUMRAW): the bytes the
// console sends in, PC keys out. Pure. It follows Shift, Ctrl and Alt (left
// and right) and the Caps Lock and Num Lock keys from the presses and
// releases themselves, and names each press through the PC keyboard table.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>

#include "runtime/keyboard/pc_key.hpp"
#include "runtime/keyboard/stop_key_hold.hpp"

namespace glyphpad::console {

// The console's LED bits (linux/kd.h: LED_SCR, LED_NUM, LED_CAP).
namespace led {
constexpr std::uint8_t scroll_lock = 1;
constexpr std::uint8_t num_lock = 2;
constexpr std::uint8_t caps_lock = 4;
}  // namespace led

// One press, repeat or release, and the PC key a press or repeat gives
// (nothing for a modifier or lock key, or a discarded chord), with whether
// keys are down besides the stop key's chord once it is made.
struct ConsoleStroke {
    keys::Stroke stroke;
    std::optional<PcKey> key;
    keys::OtherKeys others = keys::OtherKeys::up;
};

class ConsoleKeyboard {
public:
    // The locks as the console had them (its LED bits) when the program took
    // the keyboard over.
    explicit ConsoleKeyboard(std::uint8_t leds = 0) : leds_(leds) {}

    // One byte from the console: a press, a repeat (the console sends a
    // held key's press again) or a release; nothing for the first bytes of a
    // long number. A press or repeat carries what the PC keyboard gives for
    // it: a character, an extended code, an unknown key, the break or
    // Ctrl+\; nothing for a modifier or lock key or a discarded chord
    // (Ctrl+Alt with a stop key).
    std::optional<ConsoleStroke> feed(std::uint8_t byte);

    // The LED bits the locks call for now.
    std::uint8_t leds() const { return leds_; }

    // Whether keys are down besides the stop key's chord, from the presses
    // and releases seen.
    keys::OtherKeys others() const { return keys::other_keys_from_count(held_.count()); }

private:
    ConsoleStroke key_event(std::uint16_t code, bool pressed);
    std::uint8_t modifiers() const;

    static constexpr std::size_t key_numbers = 1024;  // above KEY_MAX (0x2ff)

    // A number of 128 or more comes as three bytes: 0 (a press) or 0x80 (a
    // release), then its high and its low seven bits, each with bit 7 set.
    int long_bytes_seen_ = 0;
    bool long_release_ = false;
    std::uint16_t long_high_ = 0;

    std::bitset<key_numbers> held_;
    std::uint8_t leds_;
};

}  // namespace glyphpad::console
