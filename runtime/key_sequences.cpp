#include "runtime/key_sequences.hpp"

#include <array>
#include <cstddef>
#include <span>

#include "runtime/cp437.hpp"

namespace glyphpad::keys {

namespace {

// ---------------------------------------------------------------------------
// Sequence tables
// ---------------------------------------------------------------------------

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
    // DEC application keypad (xterm, screen, tmux after smkx).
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
    {57399, 57399, Key::kp_0},
    {57400, 57400, Key::kp_1},
    {57401, 57401, Key::kp_2},
    {57402, 57402, Key::kp_3},
    {57403, 57403, Key::kp_4},
    {57404, 57404, Key::kp_5},
    {57405, 57405, Key::kp_6},
    {57406, 57406, Key::kp_7},
    {57407, 57407, Key::kp_8},
    {57408, 57408, Key::kp_9},
    {57409, 57409, Key::kp_decimal},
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

// ---------------------------------------------------------------------------
// PC tables: what the BIOS enhanced keyboard read gives
// ---------------------------------------------------------------------------

struct Pc {
    enum class Type : std::uint8_t { unknown, character, extended, break_key };
    Type type = Type::unknown;
    std::uint8_t code = 0;
};

constexpr Pc ch(std::uint8_t c) { return {Pc::Type::character, c}; }
constexpr Pc ex(std::uint8_t e) { return {Pc::Type::extended, e}; }
constexpr Pc brk{Pc::Type::break_key, 0};
constexpr Pc none{};

struct PcRow {
    Pc plain, shift, ctrl, alt;
};

struct FunctionRow {
    Key key;
    PcRow pc;
};

// Rows in the order of the Key enumeration, from Key::escape on.
constexpr FunctionRow function_rows[] = {
    //                  plain         Shift         Ctrl          Alt
    {Key::escape,      {ch(27),      ch(27),       ch(27),       ex(1)}},
    {Key::enter,       {ch(13),      ch(13),       ch(10),       ex(28)}},
    {Key::tab,         {ch(9),       ex(15),       ex(148),      ex(165)}},
    {Key::backspace,   {ch(8),       ch(8),        ch(127),      ex(14)}},
    {Key::insert,      {ex(82),      ex(82),       ex(146),      ex(162)}},
    {Key::del,         {ex(83),      ex(83),       ex(147),      ex(163)}},
    {Key::home,        {ex(71),      ex(71),       ex(119),      ex(151)}},
    {Key::end,         {ex(79),      ex(79),       ex(117),      ex(159)}},
    {Key::page_up,     {ex(73),      ex(73),       ex(132),      ex(153)}},
    {Key::page_down,   {ex(81),      ex(81),       ex(118),      ex(161)}},
    {Key::up,          {ex(72),      ex(72),       ex(141),      ex(152)}},
    {Key::down,        {ex(80),      ex(80),       ex(145),      ex(160)}},
    {Key::left,        {ex(75),      ex(75),       ex(115),      ex(155)}},
    {Key::right,       {ex(77),      ex(77),       ex(116),      ex(157)}},
    {Key::begin,       {ex(76),      ex(76),       ex(143),      none}},
    {Key::f1,          {ex(59),      ex(84),       ex(94),       ex(104)}},
    {Key::f2,          {ex(60),      ex(85),       ex(95),       ex(105)}},
    {Key::f3,          {ex(61),      ex(86),       ex(96),       ex(106)}},
    {Key::f4,          {ex(62),      ex(87),       ex(97),       ex(107)}},
    {Key::f5,          {ex(63),      ex(88),       ex(98),       ex(108)}},
    {Key::f6,          {ex(64),      ex(89),       ex(99),       ex(109)}},
    {Key::f7,          {ex(65),      ex(90),       ex(100),      ex(110)}},
    {Key::f8,          {ex(66),      ex(91),       ex(101),      ex(111)}},
    {Key::f9,          {ex(67),      ex(92),       ex(102),      ex(112)}},
    {Key::f10,         {ex(68),      ex(93),       ex(103),      ex(113)}},
    {Key::f11,         {ex(133),     ex(135),      ex(137),      ex(139)}},
    {Key::f12,         {ex(134),     ex(136),      ex(138),      ex(140)}},
    {Key::print_screen,{none,        none,         ex(114),      none}},
    {Key::pause,       {none,        none,         brk,          none}},
    {Key::scroll_lock, {none,        none,         none,         none}},
    {Key::caps_lock,   {none,        none,         none,         none}},
    {Key::num_lock,    {none,        none,         none,         none}},
    {Key::kp_enter,    {ch(13),      ch(13),       ch(10),       ex(166)}},
    {Key::kp_divide,   {ch('/'),     ch('/'),      ex(149),      ex(164)}},
    {Key::kp_multiply, {ch('*'),     ch('*'),      ex(150),      ex(55)}},
    {Key::kp_subtract, {ch('-'),     ch('-'),      ex(142),      ex(74)}},
    {Key::kp_add,      {ch('+'),     ch('+'),      ex(144),      ex(78)}},
    // Keypad digits with Num Lock on: Shift turns them back into the
    // editing keys, Ctrl gives the Ctrl codes of those, and Alt is the PC's
    // Alt+digits character entry, which has no single key code.
    {Key::kp_0,        {ch('0'),     ex(82),       ex(146),      none}},
    {Key::kp_1,        {ch('1'),     ex(79),       ex(117),      none}},
    {Key::kp_2,        {ch('2'),     ex(80),       ex(145),      none}},
    {Key::kp_3,        {ch('3'),     ex(81),       ex(118),      none}},
    {Key::kp_4,        {ch('4'),     ex(75),       ex(115),      none}},
    {Key::kp_5,        {ch('5'),     ex(76),       ex(143),      none}},
    {Key::kp_6,        {ch('6'),     ex(77),       ex(116),      none}},
    {Key::kp_7,        {ch('7'),     ex(71),       ex(119),      none}},
    {Key::kp_8,        {ch('8'),     ex(72),       ex(141),      none}},
    {Key::kp_9,        {ch('9'),     ex(73),       ex(132),      none}},
    {Key::kp_decimal,  {ch('.'),     ex(83),       ex(147),      none}},
    {Key::kp_equal,    {ch('='),     ch('='),      none,         none}},
    {Key::kp_separator,{ch(','),     ch(','),      none,         none}},
};

constexpr bool function_rows_follow_the_enumeration() {
    for (std::size_t i = 0; i < std::size(function_rows); ++i) {
        if (static_cast<std::size_t>(function_rows[i].key) != i + static_cast<std::size_t>(Key::escape)) {
            return false;
        }
    }
    return function_rows[std::size(function_rows) - 1].key == Key::kp_separator;
}
static_assert(function_rows_follow_the_enumeration());

// The keys of a US keyboard that type characters.
struct TextRow {
    char base;
    char shifted;
    Pc ctrl;
    Pc alt;
};

constexpr TextRow text_rows[] = {
    //  key  Shift  Ctrl        Alt
    {'a', 'A', ch(1),   ex(30)},
    {'b', 'B', ch(2),   ex(48)},
    {'c', 'C', ch(3),   ex(46)},
    {'d', 'D', ch(4),   ex(32)},
    {'e', 'E', ch(5),   ex(18)},
    {'f', 'F', ch(6),   ex(33)},
    {'g', 'G', ch(7),   ex(34)},
    {'h', 'H', ch(8),   ex(35)},
    {'i', 'I', ch(9),   ex(23)},
    {'j', 'J', ch(10),  ex(36)},
    {'k', 'K', ch(11),  ex(37)},
    {'l', 'L', ch(12),  ex(38)},
    {'m', 'M', ch(13),  ex(50)},
    {'n', 'N', ch(14),  ex(49)},
    {'o', 'O', ch(15),  ex(24)},
    {'p', 'P', ch(16),  ex(25)},
    {'q', 'Q', ch(17),  ex(16)},
    {'r', 'R', ch(18),  ex(19)},
    {'s', 'S', ch(19),  ex(31)},
    {'t', 'T', ch(20),  ex(20)},
    {'u', 'U', ch(21),  ex(22)},
    {'v', 'V', ch(22),  ex(47)},
    {'w', 'W', ch(23),  ex(17)},
    {'x', 'X', ch(24),  ex(45)},
    {'y', 'Y', ch(25),  ex(21)},
    {'z', 'Z', ch(26),  ex(44)},
    {'1', '!', none,    ex(120)},
    {'2', '@', ex(3),   ex(121)},  // Ctrl+2 is NUL: extended 3
    {'3', '#', none,    ex(122)},
    {'4', '$', none,    ex(123)},
    {'5', '%', none,    ex(124)},
    {'6', '^', ch(30),  ex(125)},
    {'7', '&', none,    ex(126)},
    {'8', '*', none,    ex(127)},
    {'9', '(', none,    ex(128)},
    {'0', ')', none,    ex(129)},
    {'-', '_', ch(31),  ex(130)},
    {'=', '+', none,    ex(131)},
    {'[', '{', ch(27),  ex(26)},
    {']', '}', ch(29),  ex(27)},
    {'\\', '|', brk,    ex(43)},
    {';', ':', none,    ex(39)},
    {'\'', '"', none,   ex(40)},
    {'`', '~', none,    ex(41)},
    {',', '<', none,    ex(51)},
    {'.', '>', none,    ex(52)},
    {'/', '?', none,    ex(53)},
    // Ctrl+Space is NUL like Ctrl+2; Alt+Space is still a space.
    {' ', ' ', ex(3),   ch(' ')},
};

const TextRow* text_row(char32_t base) {
    for (const auto& r : text_rows) {
        if (static_cast<unsigned char>(r.base) == base) return &r;
    }
    return nullptr;
}

PcKey to_pc_key(Pc pc) {
    switch (pc.type) {
        case Pc::Type::character: return PcKey::character(pc.code);
        case Pc::Type::extended: return PcKey::extended(pc.code);
        case Pc::Type::break_key: return PcKey::break_press();
        case Pc::Type::unknown: break;
    }
    return PcKey::unknown_key();
}

PcKey character_or_unknown(char32_t c) {
    if (auto code = cp437_from_unicode(c)) return PcKey::character(*code);
    return PcKey::unknown_key();
}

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

Key kitty_key(std::uint32_t number) {
    for (const auto& r : kitty_keys) {
        if (number >= r.first && number <= r.last) return r.key;
    }
    if (number < 0x20 || (number >= 0x7F && number < 0xA0)) return Key::other;  // control codes
    if (number >= kitty_private_first && number <= kitty_private_last) return Key::other;
    if (number >= 0xD800 && number <= 0xDFFF) return Key::other;  // surrogates
    if (number > 0x10FFFF) return Key::other;
    return Key::text;
}

std::optional<UsKey> us_key_for(char32_t c) {
    for (const auto& r : text_rows) {
        if (static_cast<unsigned char>(r.base) == c) return UsKey{r.base, false};
    }
    for (const auto& r : text_rows) {
        if (static_cast<unsigned char>(r.shifted) == c) return UsKey{r.base, true};
    }
    return std::nullopt;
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

std::optional<PcKey> pc_key_for(const KeyEvent& event) {
    if (event.key == Key::modifier) return std::nullopt;
    if (event.key == Key::other) return PcKey::unknown_key();
    const std::uint8_t mods = event.mods;
    if (mods & mod::super) return PcKey::unknown_key();

    PcRow row;
    if (event.key == Key::text) {
        const TextRow* t = text_row(event.ch);
        if (t == nullptr) {
            // A character key a US keyboard does not have: only its character.
            if (mods & (mod::ctrl | mod::alt)) return PcKey::unknown_key();
            if (event.text_is_several) return PcKey::unknown_key();
            return character_or_unknown(event.text != 0 ? event.text : event.ch);
        }
        row = {ch(static_cast<std::uint8_t>(t->base)), ch(static_cast<std::uint8_t>(t->shifted)), t->ctrl,
               t->alt};
    } else {
        row = function_rows[static_cast<std::size_t>(event.key) - static_cast<std::size_t>(Key::escape)].pc;
    }

    // Alt over Ctrl over Shift; Alt with a break chord is thrown away.
    if ((mods & mod::ctrl) && row.ctrl.type == Pc::Type::break_key) {
        if (mods & mod::alt) return std::nullopt;
        return PcKey::break_press();
    }
    if (mods & mod::alt) return to_pc_key(row.alt);
    if (mods & mod::ctrl) return to_pc_key(row.ctrl);
    if (event.key == Key::text) {
        if (event.text_is_several) return PcKey::unknown_key();
        if (event.text != 0) return character_or_unknown(event.text);
    }
    return to_pc_key((mods & mod::shift) ? row.shift : row.plain);
}

}  // namespace glyphpad::keys
