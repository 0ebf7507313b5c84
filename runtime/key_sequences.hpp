// What terminals send for keys, and what a PC keyboard gives for them.
//
// Two halves. The sequence tables name the key a terminal means by a CSI or
// SS3 sequence, a kitty key number or a legacy control byte. The PC tables
// give, for a key and the modifiers held, what the BIOS enhanced keyboard read
// returns on a 101-key PC keyboard: a character, an extended code, the break,
// or nothing the PC has a code for.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/pc_key.hpp"

namespace glyphpad::keys {

// A key as a terminal names it, before modifiers.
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

// Modifiers held, as the decoder keeps them.
namespace mod {
constexpr std::uint8_t none = 0;
constexpr std::uint8_t shift = 1;
constexpr std::uint8_t alt = 2;
constexpr std::uint8_t ctrl = 4;
constexpr std::uint8_t super = 8;  // Super, Hyper or Meta: no PC key has them
}  // namespace mod

// The modifiers of an xterm-style modifier parameter m (1 + bits: 1 Shift,
// 2 Alt, 4 Ctrl, 8 Super or xterm's Meta, 16 Hyper, 32 Meta, 64 Caps Lock,
// 128 Num Lock). The lock bits are states, not keys held, and are dropped.
constexpr std::uint8_t modifiers_from_parameter(std::uint32_t m) {
    const std::uint32_t bits = m == 0 ? 0 : m - 1;
    std::uint8_t mods = static_cast<std::uint8_t>(bits & (mod::shift | mod::alt | mod::ctrl));
    if (bits & (8 | 16 | 32)) mods |= mod::super;
    return mods;
}

// One key press as decoded from the terminal.
struct KeyEvent {
    Key key = Key::other;
    // Key::text: the key's character. For the keys of a US keyboard this is
    // the unshifted character ('a' for A, '1' for '!'); otherwise the
    // character the key types.
    char32_t ch = 0;
    std::uint8_t mods = mod::none;
    // The character the terminal says the key typed (0 when it did not say),
    // used for plain and shifted keys: it knows the layout and Caps Lock.
    char32_t text = 0;
    // The terminal gave several characters for one key: no PC character.
    bool text_is_several = false;
};

// A key and its modifiers before any sequence: the base key of a sequence
// table entry (a few sequences carry a modifier of their own).
struct KeyWithMods {
    Key key;
    std::uint8_t mods;
};

// VT220-style `CSI number ~` keys (also the number of rxvt's `$ ^ @` forms).
std::optional<KeyWithMods> tilde_key(std::uint32_t number);

// Keys named by the final byte of `CSI [1;m] final`.
std::optional<KeyWithMods> csi_final_key(char final_byte);

// Keys named by the final byte of `SS3 final` (ESC O final).
std::optional<KeyWithMods> ss3_final_key(char final_byte);

// The Linux console's `CSI [ letter` function keys.
std::optional<Key> linux_console_key(char letter);

// The modifiers rxvt puts in place of `~` (`$` Shift, `^` Ctrl, `@` both);
// nothing for other bytes.
std::optional<std::uint8_t> rxvt_suffix_modifiers(char final_byte);

// The key a kitty or xterm `CSI number u` key number names. Numbers that are
// characters give Key::text.
Key kitty_key(std::uint32_t number);

// The key of a US keyboard that types ASCII character c (0x20 to 0x7E): its
// unshifted character and whether c needs Shift.
struct UsKey {
    char base;
    bool shifted;
};
std::optional<UsKey> us_key_for(char32_t c);

// A control byte (0x00 to 0x1F but ESC, and 0x7F) as the key chord that sends it.
KeyEvent control_byte_key(unsigned char byte);

// What a PC keyboard gives for the key: a character, an extended code, an
// unknown key, the break; nothing (no value) when the chord is discarded
// (a modifier key alone, Ctrl+Alt with a break chord).
std::optional<PcKey> pc_key_for(const KeyEvent& event);

}  // namespace glyphpad::keys
