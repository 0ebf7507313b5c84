// The PC keyboard: its keys, the modifiers and locks, and what the BIOS
// enhanced keyboard read returns for a key pressed with them on a 101-key PC
// keyboard: a character, an extended code, the break, a key with no code, or
// nothing at all. Every host turns its own key events into these keys.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/keyboard/pc_key.hpp"

namespace glyphpad::keys {

// A key of the PC keyboard, before modifiers: the main block, the grey
// cursor and editing block, the keypad, F1 to F12 and the three keys at the
// top right. Keys a PC keyboard does not have are `other`.
enum class Key : std::uint8_t {
    text,  // a key that types a character (see KeyEvent::ch)
    escape,
    enter,
    tab,
    backspace,
    insert,
    del,
    home,
    end,
    page_up,
    page_down,
    up,
    down,
    left,
    right,
    begin,  // the keypad's middle key with Num Lock off
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    print_screen,
    pause,
    scroll_lock,
    caps_lock,
    num_lock,
    kp_enter,
    kp_divide,
    kp_multiply,
    kp_subtract,
    kp_add,
    kp_0,
    kp_1,
    kp_2,
    kp_3,
    kp_4,
    kp_5,
    kp_6,
    kp_7,
    kp_8,
    kp_9,
    kp_decimal,
    kp_equal,      // not on a PC keypad
    kp_separator,  // not on a PC keypad
    modifier,      // Shift, Ctrl, Alt, Super ... pressed on its own
    other,         // a key with no PC form: F13 and up, Menu, media keys
};

// The modifiers held and the locks that are on.
namespace mod {
constexpr std::uint8_t none = 0;
constexpr std::uint8_t shift = 1;
constexpr std::uint8_t alt = 2;
constexpr std::uint8_t ctrl = 4;
constexpr std::uint8_t super = 8;       // Super, Hyper or Meta: no PC key has them
constexpr std::uint8_t num_lock = 16;   // the keypad's digit keys type digits
constexpr std::uint8_t caps_lock = 32;  // letters without text of their own are capitals
}  // namespace mod

// One key press, as a host saw it.
struct KeyEvent {
    Key key = Key::other;
    // Key::text: the key's character. For the keys of a US keyboard this is
    // the unshifted character ('a' for A, '1' for '!'); otherwise the
    // character the key types.
    char32_t ch = 0;
    std::uint8_t mods = mod::none;
    // The character the host says the key typed (0 when it did not say),
    // used for plain and shifted keys: it knows the layout and Caps Lock.
    char32_t text = 0;
    // The host gave several characters for one key: no PC character.
    bool text_is_several = false;
};

// A key with modifiers of its own: what a host's key table names (a few
// terminal sequences and key numbers carry a modifier or lock with them).
struct KeyWithMods {
    Key key;
    std::uint8_t mods;
};

// The key of a US keyboard that types ASCII character c (0x20 to 0x7E): its
// unshifted character and whether c needs Shift.
struct UsKey {
    char base;
    bool shifted;
};
std::optional<UsKey> us_key_for(char32_t c);

// What a PC keyboard gives for the key: a character, an extended code, an
// unknown key, the break; nothing (no value) when the chord is discarded
// (a modifier key alone, Ctrl+Alt with a break chord).
std::optional<PcKey> pc_key_for(const KeyEvent& event);

}  // namespace glyphpad::keys
