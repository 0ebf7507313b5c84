#include "runtime/terminal/key_sequences.hpp"

#include <cstddef>
#include <span>

namespace glyphpad::keys {

namespace {

struct NumberedKey {
    std::uint32_t number;
    Key key;
    std::uint8_t mods;
};

constexpr NumberedKey tilde_keys[] = {
    // VT220 and xterm editing keys; screen, tmux and the Linux console send
    // 1 and 4 for Home and End.
    {1, Key::home, mod::none},
    {2, Key::insert, mod::none},
    {3, Key::del, mod::none},
    {4, Key::end, mod::none},
    {5, Key::page_up, mod::none},
    {6, Key::page_down, mod::none},
    // rxvt's Home and End.
    {7, Key::home, mod::none},
    {8, Key::end, mod::none},
    // Function keys: 11 to 14 are F1 to F4 on rxvt and old xterms (kitty
    // sends F3 as 13 too), 15 to 24 are F5 to F12 everywhere.
    {11, Key::f1, mod::none},
    {12, Key::f2, mod::none},
    {13, Key::f3, mod::none},
    {14, Key::f4, mod::none},
    {15, Key::f5, mod::none},
    {17, Key::f6, mod::none},
    {18, Key::f7, mod::none},
    {19, Key::f8, mod::none},
    {20, Key::f9, mod::none},
    {21, Key::f10, mod::none},
    {23, Key::f11, mod::none},
    {24, Key::f12, mod::none},
    // rxvt and the Linux console number Shift+F1 to Shift+F10 as F11 to F20:
    // 23, 24, 25, 26, 28, 29, 31, 32, 33, 34. 23 and 24 are xterm's F11 and
    // F12 and stay so (Shift+F1 and Shift+F2 there read as F11 and F12); the
    // rest are Shift+F3 to Shift+F10. (28 and 29 are also the VT220's Help
    // and Do keys, which no PC keyboard has.)
    {25, Key::f3, mod::shift},
    {26, Key::f4, mod::shift},
    {28, Key::f5, mod::shift},
    {29, Key::f6, mod::shift},
    {31, Key::f7, mod::shift},
    {32, Key::f8, mod::shift},
    {33, Key::f9, mod::shift},
    {34, Key::f10, mod::shift},
};

struct FinalKey {
    char final_byte;
    Key key;
    std::uint8_t mods;
};

// The cursor keys and F1 to F4, after CSI in xterm's normal cursor mode
// (also kitty, screen, tmux: `CSI final`, `CSI 1 ; m final`) and after SS3 in
// its application cursor mode (the VT100's PF1 to PF4).
constexpr FinalKey cursor_and_pf_keys[] = {
    {'A', Key::up, mod::none},
    {'B', Key::down, mod::none},
    {'C', Key::right, mod::none},
    {'D', Key::left, mod::none},
    {'H', Key::home, mod::none},
    {'F', Key::end, mod::none},
    {'E', Key::begin, mod::none},
    {'P', Key::f1, mod::none},
    {'Q', Key::f2, mod::none},
    {'R', Key::f3, mod::none},
    {'S', Key::f4, mod::none},
};

// Further keys of `CSI final` only.
constexpr FinalKey csi_final_keys[] = {
    {'Z', Key::tab, mod::shift},  // back tab
    // rxvt: shifted arrows.
    {'a', Key::up, mod::shift},
    {'b', Key::down, mod::shift},
    {'c', Key::right, mod::shift},
    {'d', Key::left, mod::shift},
    // Linux console: keypad 5 with Num Lock off.
    {'G', Key::begin, mod::none},
};

// Further keys of `SS3 final` only.
constexpr FinalKey ss3_final_keys[] = {
    // DEC application keypad (xterm, screen, tmux after smkx). Terminals
    // that send the digit keys this way do so with Num Lock off; with it on
    // they send the digits themselves.
    {'M', Key::kp_enter, mod::none},
    {'j', Key::kp_multiply, mod::none},
    {'k', Key::kp_add, mod::none},
    {'l', Key::kp_separator, mod::none},
    {'m', Key::kp_subtract, mod::none},
    {'n', Key::kp_decimal, mod::none},
    {'o', Key::kp_divide, mod::none},
    {'p', Key::kp_0, mod::none},
    {'q', Key::kp_1, mod::none},
    {'r', Key::kp_2, mod::none},
    {'s', Key::kp_3, mod::none},
    {'t', Key::kp_4, mod::none},
    {'u', Key::kp_5, mod::none},
    {'v', Key::kp_6, mod::none},
    {'w', Key::kp_7, mod::none},
    {'x', Key::kp_8, mod::none},
    {'y', Key::kp_9, mod::none},
    {'X', Key::kp_equal, mod::none},
    // rxvt: Ctrl+arrows.
    {'a', Key::up, mod::ctrl},
    {'b', Key::down, mod::ctrl},
    {'c', Key::right, mod::ctrl},
    {'d', Key::left, mod::ctrl},
};

// Linux console: F1 to F5 are `CSI [ A` to `CSI [ E`.
constexpr Key linux_console_keys[] = {Key::f1, Key::f2, Key::f3, Key::f4, Key::f5};

struct KeyRange {
    std::uint32_t first;
    std::uint32_t last;
    Key key;  // for a range of keys of one kind
    std::uint8_t mods = mod::none;
};

constexpr KeyRange kitty_keys[] = {
    // kitty (and xterm's CSI u form): keys that keep their legacy numbers.
    {8, 8, Key::backspace},  // xterm with its backarrow key sending BS
    {9, 9, Key::tab},
    {13, 13, Key::enter},
    {27, 27, Key::escape},
    {127, 127, Key::backspace},
    // kitty: the functional keys, numbered from 57344 up.
    {57358, 57358, Key::caps_lock},
    {57359, 57359, Key::scroll_lock},
    {57360, 57360, Key::num_lock},
    {57361, 57361, Key::print_screen},
    {57362, 57362, Key::pause},
    {57363, 57363, Key::other},  // Menu
    {57376, 57398, Key::other},  // F13 to F35
    {57399, 57399, Key::kp_0, mod::num_lock},
    {57400, 57400, Key::kp_1, mod::num_lock},
    {57401, 57401, Key::kp_2, mod::num_lock},
    {57402, 57402, Key::kp_3, mod::num_lock},
    {57403, 57403, Key::kp_4, mod::num_lock},
    {57404, 57404, Key::kp_5, mod::num_lock},
    {57405, 57405, Key::kp_6, mod::num_lock},
    {57406, 57406, Key::kp_7, mod::num_lock},
    {57407, 57407, Key::kp_8, mod::num_lock},
    {57408, 57408, Key::kp_9, mod::num_lock},
    {57409, 57409, Key::kp_decimal, mod::num_lock},
    {57410, 57410, Key::kp_divide},
    {57411, 57411, Key::kp_multiply},
    {57412, 57412, Key::kp_subtract},
    {57413, 57413, Key::kp_add},
    {57414, 57414, Key::kp_enter},
    {57415, 57415, Key::kp_equal},
    {57416, 57416, Key::kp_separator},
    // The keypad's keys with Num Lock off act as the grey keys.
    {57417, 57417, Key::left},
    {57418, 57418, Key::right},
    {57419, 57419, Key::up},
    {57420, 57420, Key::down},
    {57421, 57421, Key::page_up},
    {57422, 57422, Key::page_down},
    {57423, 57423, Key::home},
    {57424, 57424, Key::end},
    {57425, 57425, Key::insert},
    {57426, 57426, Key::del},
    {57427, 57427, Key::begin},
    {57428, 57440, Key::other},     // media and volume keys
    {57441, 57454, Key::modifier},  // Shift, Ctrl, Alt, Super, Hyper, Meta, Level3/5 Shift
};

// The private use area kitty takes its functional key numbers from.
constexpr std::uint32_t kitty_private_first = 0xE000;
constexpr std::uint32_t kitty_private_last = 0xF8FF;

}  // namespace


std::optional<KeyWithMods> tilde_key(std::uint32_t number) {
    for (const auto& k : tilde_keys) {
        if (k.number == number) return KeyWithMods{k.key, k.mods};
    }
    return std::nullopt;
}

namespace {

// The key of a final byte: the shared cursor keys first, then the family's own.
template <std::size_t N>
std::optional<KeyWithMods> final_key(char final_byte, const FinalKey (&own)[N]) {
    for (std::span<const FinalKey> table : {std::span<const FinalKey>(cursor_and_pf_keys), std::span<const FinalKey>(own)}) {
        for (const auto& k : table) {
            if (k.final_byte == final_byte) return KeyWithMods{k.key, k.mods};
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<KeyWithMods> csi_final_key(char final_byte) { return final_key(final_byte, csi_final_keys); }

std::optional<KeyWithMods> ss3_final_key(char final_byte) { return final_key(final_byte, ss3_final_keys); }

std::optional<Key> linux_console_key(char letter) {
    if (letter < 'A' || letter > 'E') return std::nullopt;
    return linux_console_keys[letter - 'A'];
}

std::optional<std::uint8_t> rxvt_suffix_modifiers(char final_byte) {
    switch (final_byte) {
        case '$': return mod::shift;
        case '^': return mod::ctrl;
        case '@': return static_cast<std::uint8_t>(mod::ctrl | mod::shift);
        default: return std::nullopt;
    }
}

KeyWithMods kitty_key(std::uint32_t number) {
    for (const auto& r : kitty_keys) {
        if (number >= r.first && number <= r.last) return {r.key, r.mods};
    }
    const bool no_character = number < 0x20 || (number >= 0x7F && number < 0xA0) ||  // control codes
                              (number >= kitty_private_first && number <= kitty_private_last) ||
                              (number >= 0xD800 && number <= 0xDFFF) ||  // surrogates
                              number > 0x10FFFF;
    return {no_character ? Key::other : Key::text, mod::none};
}

KeyEvent control_byte_key(unsigned char byte) {
    KeyEvent e;
    e.key = Key::text;
    switch (byte) {
        // Legacy terminals: the keys that have a control byte of their own.
        case 0x08: e.key = Key::backspace; return e;  // Ctrl+Backspace or Ctrl+H: both 8
        case 0x09: e.key = Key::tab; return e;
        case 0x0D: e.key = Key::enter; return e;
        case 0x1B: e.key = Key::escape; return e;
        case 0x7F: e.key = Key::backspace; return e;
        // Ctrl with a key: NUL is Ctrl+2 (and Ctrl+Space), 1 to 26 Ctrl+A to
        // Ctrl+Z, then Ctrl+\ ] 6 and minus.
        case 0x00: e.ch = '2'; break;
        case 0x1C: e.ch = '\\'; break;
        case 0x1D: e.ch = ']'; break;
        case 0x1E: e.ch = '6'; break;
        case 0x1F: e.ch = '-'; break;
        default:
            if (byte >= 0x01 && byte <= 0x1A) {
                e.ch = static_cast<char32_t>('a' + byte - 1);
                break;
            }
            e.key = Key::other;
            return e;
    }
    e.mods = mod::ctrl;
    return e;
}

}  // namespace glyphpad::keys
