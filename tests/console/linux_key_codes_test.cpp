// The Linux console's raw key numbers, as the keys of a PC keyboard and
// through the PC keyboard table to what the program is given.
#include "runtime/console/linux_key_codes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace glyphpad::console {
namespace {

using keys::Key;
namespace mod = keys::mod;

struct Case {
    const char* name;
    std::uint16_t code;  // linux/input-event-codes.h
    LinuxKey key;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name << " (" << c.code << ")"; }

constexpr LinuxKey text(char c) { return {Key::text, static_cast<char32_t>(c), KeyRole::none}; }
constexpr LinuxKey plain(Key k) { return {k, 0, KeyRole::none}; }
constexpr LinuxKey role(Key k, KeyRole r) { return {k, 0, r}; }

class LinuxKeyNumber : public ::testing::TestWithParam<Case> {};

TEST_P(LinuxKeyNumber, IsThePcKeyOfThatPlace) { EXPECT_EQ(linux_key(GetParam().code), GetParam().key); }

INSTANTIATE_TEST_SUITE_P(
    PcKeyboard, LinuxKeyNumber,
    ::testing::Values(
        // The character keys, row by row, and the US layout's unshifted characters.
        Case{"esc", 1, plain(Key::escape)}, Case{"one", 2, text('1')}, Case{"zero", 11, text('0')},
        Case{"minus", 12, text('-')}, Case{"equal", 13, text('=')}, Case{"backspace", 14, plain(Key::backspace)},
        Case{"tab", 15, plain(Key::tab)}, Case{"q", 16, text('q')}, Case{"p", 25, text('p')},
        Case{"right_brace", 27, text(']')}, Case{"enter", 28, plain(Key::enter)}, Case{"a", 30, text('a')},
        Case{"l", 38, text('l')}, Case{"apostrophe", 40, text('\'')}, Case{"grave", 41, text('`')},
        Case{"backslash", 43, text('\\')}, Case{"z", 44, text('z')}, Case{"m", 50, text('m')},
        Case{"slash", 53, text('/')}, Case{"space", 57, text(' ')},
        Case{"key_102nd", 86, text('\\')},
        // Function keys: F11 and F12 come after the keypad.
        Case{"f1", 59, plain(Key::f1)}, Case{"f10", 68, plain(Key::f10)}, Case{"f11", 87, plain(Key::f11)},
        Case{"f12", 88, plain(Key::f12)},
        // The keypad.
        Case{"kp_asterisk", 55, plain(Key::kp_multiply)}, Case{"kp_7", 71, plain(Key::kp_7)},
        Case{"kp_minus", 74, plain(Key::kp_subtract)}, Case{"kp_5", 76, plain(Key::kp_5)},
        Case{"kp_plus", 78, plain(Key::kp_add)}, Case{"kp_1", 79, plain(Key::kp_1)},
        Case{"kp_0", 82, plain(Key::kp_0)}, Case{"kp_dot", 83, plain(Key::kp_decimal)},
        Case{"kp_enter", 96, plain(Key::kp_enter)}, Case{"kp_slash", 98, plain(Key::kp_divide)},
        // The grey keys.
        Case{"sysrq", 99, plain(Key::print_screen)}, Case{"home", 102, plain(Key::home)},
        Case{"up", 103, plain(Key::up)}, Case{"page_up", 104, plain(Key::page_up)},
        Case{"left", 105, plain(Key::left)}, Case{"right", 106, plain(Key::right)},
        Case{"end", 107, plain(Key::end)}, Case{"down", 108, plain(Key::down)},
        Case{"page_down", 109, plain(Key::page_down)}, Case{"insert", 110, plain(Key::insert)},
        Case{"delete", 111, plain(Key::del)}, Case{"pause", 119, plain(Key::pause)},
        // Modifiers and locks, each side on its own.
        Case{"left_ctrl", 29, role(Key::modifier, KeyRole::left_ctrl)},
        Case{"left_shift", 42, role(Key::modifier, KeyRole::left_shift)},
        Case{"right_shift", 54, role(Key::modifier, KeyRole::right_shift)},
        Case{"left_alt", 56, role(Key::modifier, KeyRole::left_alt)},
        Case{"right_ctrl", 97, role(Key::modifier, KeyRole::right_ctrl)},
        Case{"right_alt", 100, role(Key::modifier, KeyRole::right_alt)},
        Case{"left_meta", 125, plain(Key::modifier)}, Case{"right_meta", 126, plain(Key::modifier)},
        Case{"caps_lock", 58, role(Key::caps_lock, KeyRole::caps_lock)},
        Case{"num_lock", 69, role(Key::num_lock, KeyRole::num_lock)},
        Case{"scroll_lock", 70, role(Key::scroll_lock, KeyRole::scroll_lock)},
        // Numbers of no PC key.
        Case{"reserved", 0, plain(Key::other)}, Case{"unused_84", 84, plain(Key::other)},
        Case{"zenkaku", 85, plain(Key::other)}, Case{"linefeed", 101, plain(Key::other)},
        Case{"mute", 113, plain(Key::other)}, Case{"kp_equal_unused", 117, plain(Key::other)},
        Case{"compose_menu", 127, plain(Key::other)}, Case{"f13", 183, plain(Key::other)},
        Case{"beyond", 767, plain(Key::other)}),
    [](const auto& info) { return info.param.name; });

// What the program is given for a raw key and the modifiers held, through the
// PC keyboard table, as the console host will do it.
struct ChordCase {
    const char* name;
    std::uint16_t code;
    std::uint8_t mods;
    std::optional<PcKey> pc;
};

void PrintTo(const ChordCase& c, std::ostream* out) { *out << c.name; }

class RawChord : public ::testing::TestWithParam<ChordCase> {};

TEST_P(RawChord, GivesThePcKeyboardsCode) {
    const LinuxKey k = linux_key(GetParam().code);
    keys::KeyEvent event;
    event.key = k.key;
    event.ch = k.ch;
    event.mods = GetParam().mods;
    EXPECT_EQ(keys::pc_key_for(event), GetParam().pc);
}

INSTANTIATE_TEST_SUITE_P(
    ThroughThePcTable, RawChord,
    ::testing::Values(ChordCase{"a", 30, mod::none, PcKey::character('a')},
                      ChordCase{"shift_a", 30, mod::shift, PcKey::character('A')},
                      ChordCase{"shift_1", 2, mod::shift, PcKey::character('!')},
                      ChordCase{"f1", 59, mod::none, PcKey::extended(59)},
                      ChordCase{"home", 102, mod::none, PcKey::extended(71)},
                      ChordCase{"ctrl_home", 102, mod::ctrl, PcKey::extended(119)},
                      ChordCase{"ctrl_break", 119, mod::ctrl, PcKey::break_press()},
                      ChordCase{"ctrl_alt_break_is_dropped", 119, mod::ctrl | mod::alt, std::nullopt},
                      ChordCase{"pause_alone_is_a_key_without_a_code", 119, mod::none, PcKey::unknown_key()},
                      ChordCase{"left_shift_alone_gives_nothing", 42, mod::shift, std::nullopt},
                      ChordCase{"kp_7_with_num_lock", 71, mod::none, PcKey::character('7')},
                      ChordCase{"menu_key_is_unknown", 127, mod::none, PcKey::unknown_key()}),
    [](const auto& info) { return info.param.name; });

TEST(KeypadWithoutNumLock, IsTheCursorBlockAndOtherKeysStayThemselves) {
    const std::pair<Key, Key> cases[] = {
        {Key::kp_7, Key::home},      {Key::kp_8, Key::up},     {Key::kp_9, Key::page_up}, {Key::kp_4, Key::left},
        {Key::kp_5, Key::begin},     {Key::kp_6, Key::right},  {Key::kp_1, Key::end},     {Key::kp_2, Key::down},
        {Key::kp_3, Key::page_down}, {Key::kp_0, Key::insert}, {Key::kp_decimal, Key::del},
        {Key::kp_add, Key::kp_add},  {Key::kp_enter, Key::kp_enter}, {Key::text, Key::text}, {Key::home, Key::home},
    };
    for (auto [from, to] : cases)
        EXPECT_EQ(keypad_key_without_num_lock(from), to) << static_cast<int>(from);
}

}  // namespace
}  // namespace glyphpad::console
