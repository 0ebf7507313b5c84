// The Linux console's raw key numbers as the keys of a PC keyboard, and the
// console's raw bytes through the keyboard to what the program is given.
#include "runtime/console/linux_key_codes.hpp"
#include "runtime/console/console_keyboard.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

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

// A few rows that a table shifted by one, or two rows swapped, would get
// wrong: its first and last numbers, where the rows of the main block start
// and end, the keypad and the grey keys, which the kernel numbers apart
// from their PC scan codes, and numbers of no PC key.
INSTANTIATE_TEST_SUITE_P(
    PcKeyboard, LinuxKeyNumber,
    ::testing::Values(
        Case{"reserved", 0, plain(Key::other)}, Case{"esc", 1, plain(Key::escape)}, Case{"one", 2, text('1')},
        Case{"q", 16, text('q')}, Case{"a", 30, text('a')},
        Case{"backslash", 43, text('\\')}, Case{"space", 57, text(' ')},
        Case{"right_shift", 54, role(Key::modifier, KeyRole::right_shift)},
        Case{"caps_lock", 58, role(Key::caps_lock, KeyRole::caps_lock)},
        Case{"f1", 59, plain(Key::f1)}, Case{"f11", 87, plain(Key::f11)}, Case{"f12", 88, plain(Key::f12)},
        Case{"kp_7", 71, plain(Key::kp_7)}, Case{"kp_dot", 83, plain(Key::kp_decimal)}, Case{"key_102nd", 86, text('\\')},
        Case{"kp_enter", 96, plain(Key::kp_enter)}, Case{"right_ctrl", 97, role(Key::modifier, KeyRole::right_ctrl)},
        Case{"kp_slash", 98, plain(Key::kp_divide)}, Case{"right_alt", 100, role(Key::modifier, KeyRole::right_alt)},
        Case{"home", 102, plain(Key::home)}, Case{"delete", 111, plain(Key::del)},
        Case{"pause", 119, plain(Key::pause)},
        Case{"unused_84", 84, plain(Key::other)}, Case{"beyond", 767, plain(Key::other)}),
    [](const auto& info) { return info.param.name; });

// The console's raw bytes through the keyboard: the keys the program is
// given, and the LEDs the locks call for afterwards.
struct ByteCase {
    const char* name;
    std::vector<std::uint8_t> bytes;  // presses as numbers, releases as numbers + 128
    std::uint8_t leds_before;
    std::vector<PcKey> keys;
    std::uint8_t leds_after;
};

void PrintTo(const ByteCase& c, std::ostream* out) { *out << c.name; }

class RawBytes : public ::testing::TestWithParam<ByteCase> {};

TEST_P(RawBytes, GiveThePcKeyboardsKeys) {
    ConsoleKeyboard keyboard(GetParam().leds_before);
    std::vector<PcKey> given;
    for (std::uint8_t byte : GetParam().bytes)
        if (auto stroke = keyboard.feed(byte); stroke && stroke->key) given.push_back(*stroke->key);
    EXPECT_EQ(given, GetParam().keys);
    EXPECT_EQ(keyboard.leds(), GetParam().leds_after);
}

constexpr std::uint8_t up(std::uint8_t code) { return static_cast<std::uint8_t>(code | 0x80); }
const PcKey brk = PcKey::break_press();
constexpr std::uint8_t ctrl = 29, shift = 42, rshift = 54, alt = 56, caps = 58, num = 69, rctrl = 97, ralt = 100;

INSTANTIATE_TEST_SUITE_P(
    Console, RawBytes,
    ::testing::Values(
        ByteCase{"a", {30, up(30)}, 0, {PcKey::character('a')}, 0},
        ByteCase{"shift_a", {shift, 30, up(30), up(shift)}, 0, {PcKey::character('A')}, 0},
        ByteCase{"right_shift_1", {rshift, 2, up(2), up(rshift), 2}, 0,
                 {PcKey::character('!'), PcKey::character('1')}, 0},
        ByteCase{"held_key_repeats", {30, 30, 30, up(30)}, 0,
                 {PcKey::character('a'), PcKey::character('a'), PcKey::character('a')}, 0},
        ByteCase{"f1_and_home", {59, up(59), 102, up(102)}, 0, {PcKey::extended(59), PcKey::extended(71)}, 0},
        ByteCase{"ctrl_home_then_home", {rctrl, 102, up(102), up(rctrl), 102}, 0,
                 {PcKey::extended(119), PcKey::extended(71)}, 0},
        ByteCase{"right_alt_f1", {ralt, 59, up(59), up(ralt)}, 0, {PcKey::extended(104)}, 0},
        // Pause and Ctrl+Break are both key 119.
        ByteCase{"ctrl_break", {ctrl, 119, up(119), up(ctrl)}, 0, {brk}, 0},
        ByteCase{"right_ctrl_break", {rctrl, 119, up(119), up(rctrl)}, 0, {brk}, 0},
        ByteCase{"ctrl_alt_break_is_discarded", {ctrl, alt, 119, up(119), up(alt), up(ctrl)}, 0, {}, 0},
        ByteCase{"pause_alone_has_no_code", {119, up(119)}, 0, {PcKey::unknown_key()}, 0},
        ByteCase{"ctrl_backslash", {ctrl, 43, up(43), up(ctrl)}, 0, {PcKey::held_stop_press()}, 0},
        ByteCase{"ctrl_c_is_a_key", {ctrl, 46, up(46), up(ctrl)}, 0, {PcKey::character(3)}, 0},
        // Ctrl+Alt+F2 and Ctrl+Alt+Del are keys like any other.
        ByteCase{"ctrl_alt_f2", {ctrl, alt, 60, up(60), up(alt), up(ctrl)}, 0, {PcKey::extended(105)}, 0},
        ByteCase{"ctrl_alt_del", {ctrl, alt, 111, up(111), up(alt), up(ctrl)}, 0, {PcKey::extended(163)}, 0},
        ByteCase{"modifiers_alone_give_nothing", {shift, up(shift), ctrl, up(ctrl), alt, up(alt)}, 0, {}, 0},
        // The locks: toggled on their first press, a held lock repeats.
        ByteCase{"caps_lock", {caps, up(caps), 30, shift, 30}, 0,
                 {PcKey::unknown_key(), PcKey::character('A'), PcKey::character('a')}, led::caps_lock},
        ByteCase{"held_caps_lock_toggles_once", {caps, caps, caps, up(caps)}, 0,
                 {PcKey::unknown_key(), PcKey::unknown_key(), PcKey::unknown_key()}, led::caps_lock},
        ByteCase{"caps_lock_off_keeps_scroll_lock", {caps, up(caps), 30}, led::caps_lock | led::scroll_lock,
                 {PcKey::unknown_key(), PcKey::character('a')}, led::scroll_lock},
        ByteCase{"keypad_with_num_lock", {71, up(71)}, led::num_lock, {PcKey::character('7')}, led::num_lock},
        ByteCase{"num_lock_off_keypad_is_home", {num, up(num), 71}, led::num_lock,
                 {PcKey::unknown_key(), PcKey::extended(71)}, 0},
        // Numbers of 128 and more come in three bytes.
        ByteCase{"f13_in_three_bytes", {0x00, 0x81, 0xB7, 0x80, 0x81, 0xB7, 30}, 0,
                 {PcKey::unknown_key(), PcKey::character('a')}, 0},
        ByteCase{"release_of_a_key_never_pressed", {up(30), up(ctrl), 30}, 0, {PcKey::character('a')}, 0}),
    [](const auto& info) { return info.param.name; });

// The hold of Ctrl+\ needs the console's presses, repeats and releases told
// apart: a held key's press comes again while it is down.
TEST(ConsoleStrokes, PressesRepeatsAndReleasesAreToldApart) {
    ConsoleKeyboard keyboard;
    using keys::Stroke;
    std::vector<std::pair<Stroke, std::optional<PcKey>>> given;
    for (std::uint8_t byte : {ctrl, ctrl, std::uint8_t{43}, std::uint8_t{43}, up(43), up(ctrl)})
        if (auto stroke = keyboard.feed(byte)) given.emplace_back(stroke->stroke, stroke->key);
    const std::vector<std::pair<Stroke, std::optional<PcKey>>> expected = {
        {Stroke::press, std::nullopt},  {Stroke::repeat, std::nullopt},
        {Stroke::press, PcKey::held_stop_press()}, {Stroke::repeat, PcKey::held_stop_press()},
        {Stroke::release, std::nullopt}, {Stroke::release, std::nullopt},
    };
    EXPECT_EQ(given, expected);
}

// The hold of Ctrl+\ needs to know of keys already down when it is made: the
// console's table of keys down, from the presses and releases.
TEST(ConsoleStrokes, TellTheKeysDownBesidesTheStopChord) {
    ConsoleKeyboard keyboard;
    using keys::OtherKeys;
    const auto others_at_backslash = [&](std::initializer_list<std::uint8_t> bytes) {
        std::optional<OtherKeys> others;
        for (std::uint8_t byte : bytes)
            if (auto stroke = keyboard.feed(byte); stroke && stroke->key == PcKey::held_stop_press())
                others = stroke->others;
        return others;
    };
    constexpr std::uint8_t bracket = 27, enter = 28, backslash = 43;
    EXPECT_EQ(others_at_backslash({bracket, enter, ctrl, backslash, backslash}), OtherKeys::down);
    EXPECT_EQ(keyboard.others(), OtherKeys::down);
    EXPECT_EQ(others_at_backslash({up(backslash), up(ctrl), up(enter), up(bracket), rctrl, backslash}),
              OtherKeys::up);
    EXPECT_EQ(keyboard.others(), OtherKeys::up);
    // A key in three bytes counts as well.
    EXPECT_EQ(others_at_backslash({0x00, 0x81, 0xB7, backslash}), OtherKeys::down);
}

}  // namespace
}  // namespace glyphpad::console
