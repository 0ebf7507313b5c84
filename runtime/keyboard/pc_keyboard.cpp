#include "runtime/keyboard/pc_keyboard.hpp"

#include <array>
#include <cstddef>
#include <iterator>
#include <utility>

#include "runtime/keyboard/cp437.hpp"

namespace glyphpad::keys {

namespace {

// What the BIOS enhanced keyboard read gives. `none`: the PC has no code for
// the chord, and the key still takes its place in the queue.
constexpr PcKey ch(std::uint8_t c) { return PcKey::character(c); }
constexpr PcKey ex(std::uint8_t e) { return PcKey::extended(e); }
constexpr PcKey brk = PcKey::break_press();
constexpr PcKey held_stop = PcKey::held_stop_press();
constexpr PcKey none = PcKey::unknown_key();

struct PcRow {
    PcKey plain, shift, ctrl, alt;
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
    // Alt+digits character entry, which has no single key code. With Num
    // Lock off, plain and Shift change places.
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
    PcKey ctrl;
    PcKey alt;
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
    {'\\', '|', held_stop, ex(43)},  // Ctrl+\ is 28, or the break when held
    {';', ':', none,    ex(39)},
    {'\'', '"', none,   ex(40)},
    {'`', '~', none,    ex(41)},
    {',', '<', none,    ex(51)},
    {'.', '>', none,    ex(52)},
    {'/', '?', none,    ex(53)},
    // Ctrl+Space is NUL like Ctrl+2; Alt+Space is still a space.
    {' ', ' ', ex(3),   ch(' ')},
};

// Each ASCII character's row: by its unshifted character, and by the one
// Shift gives (-1: none). Every key stroke looks its character up here.
struct RowIndex {
    std::array<std::int8_t, 128> by_base{};
    std::array<std::int8_t, 128> by_shifted{};
};

constexpr RowIndex make_row_index() {
    RowIndex index;
    index.by_base.fill(-1);
    index.by_shifted.fill(-1);
    for (std::size_t i = std::size(text_rows); i-- > 0;) {
        index.by_base[static_cast<unsigned char>(text_rows[i].base)] = static_cast<std::int8_t>(i);
        index.by_shifted[static_cast<unsigned char>(text_rows[i].shifted)] = static_cast<std::int8_t>(i);
    }
    return index;
}
constexpr RowIndex row_index = make_row_index();

const TextRow* text_row(char32_t base) {
    if (base >= 128 || row_index.by_base[base] < 0) return nullptr;
    return &text_rows[static_cast<std::size_t>(row_index.by_base[base])];
}

bool is_keypad_digit(Key key) {
    return (key >= Key::kp_0 && key <= Key::kp_9) || key == Key::kp_decimal;
}

PcKey character_or_unknown(char32_t c) {
    if (auto code = cp437_from_unicode(c)) return PcKey::character(*code);
    return PcKey::unknown_key();
}

}  // namespace

std::optional<UsKey> us_key_for(char32_t c) {
    if (const TextRow* r = text_row(c)) return UsKey{r->base, false};
    if (c >= 128 || row_index.by_shifted[c] < 0) return std::nullopt;
    return UsKey{text_rows[static_cast<std::size_t>(row_index.by_shifted[c])].base, true};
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
        const bool letter = t->base >= 'a' && t->base <= 'z';
        if (letter && (mods & mod::caps_lock)) std::swap(row.plain, row.shift);
    } else {
        row = function_rows[static_cast<std::size_t>(event.key) - static_cast<std::size_t>(Key::escape)].pc;
        if (is_keypad_digit(event.key) && !(mods & mod::num_lock)) std::swap(row.plain, row.shift);
    }

    // Alt over Ctrl over Shift; Alt with a break chord is thrown away.
    const bool stop_chord = row.ctrl.kind == PcKey::Kind::break_key || row.ctrl.kind == PcKey::Kind::held_stop;
    if ((mods & mod::ctrl) && stop_chord) {
        if (mods & mod::alt) return std::nullopt;
        return row.ctrl;
    }
    if (mods & mod::alt) return row.alt;
    if (mods & mod::ctrl) return row.ctrl;
    if (event.key == Key::text) {
        if (event.text_is_several) return PcKey::unknown_key();
        if (event.text != 0) return character_or_unknown(event.text);
    }
    return (mods & mod::shift) ? row.shift : row.plain;
}

}  // namespace glyphpad::keys
