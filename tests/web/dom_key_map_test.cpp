// The browser's key events as PC keys: the place (`code`) for chords and
// keys that type nothing, the layout's character (`key`) otherwise.
#include <gtest/gtest.h>

#include <optional>

#include "runtime/keyboard/pc_keyboard.hpp"
#include "runtime/web/dom_key_map.hpp"

namespace glyphpad::web {
namespace {

// Table-driven checks that turn a browser key event, given as code, key and modifier flags, into
// the PC key a program would read. Each row runs through key_event_for_dom and then
// keys::pc_key_for, and the final result is compared with the row's expectation. A second test
// takes modifier keys alone and checks that modifier_key_for_dom and key_event_for_dom agree about
// them. The cases share no mutable state, so they can run in any order.
struct KeyCase {
    const char* name;
    const char* code;
    const char* key;
    DomModifiers mods;
    std::optional<PcKey> expected;  // nothing: no key at all
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. A failure then shows the row's name, which the numbered test names leave out.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

constexpr DomModifiers none{};
constexpr DomModifiers shift{.shift = true};
constexpr DomModifiers ctrl{.ctrl = true};
constexpr DomModifiers alt{.alt = true};
constexpr DomModifiers ctrl_alt{.ctrl = true, .alt = true};
constexpr DomModifiers num_lock{.num_lock = true};

// Takes an int so that rows can give a character literal or a code page 437 number, such as 130
// for é. The cast keeps the low 8 bits, so values must stay within 0 to 255.
constexpr PcKey ch(int c) { return PcKey::character(static_cast<std::uint8_t>(c)); }
constexpr PcKey ex(int e) { return PcKey::extended(static_cast<std::uint8_t>(e)); }

class DomKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DomKeys, GiveThePcsKey) {
    const KeyCase& c = GetParam();
    const auto event = key_event_for_dom(c.code, c.key, c.mods);
    // An empty result can come from either stage. AltGr alone does yield an event, of kind
    // modifier, and it is pc_key_for that then gives nothing.
    const std::optional<PcKey> got = event ? keys::pc_key_for(*event) : std::nullopt;
    EXPECT_EQ(got, c.expected);
}

// An empty expectation differs from unknown_key(), which is a key with a value of its own. The
// euro sign shows how modifiers decide: alone it is unknown, but with Ctrl and Alt the place KeyE
// gives extended code 18. Tests are named by index because the row names hold spaces and
// punctuation, so a row inserted midway renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Table, DomKeys,
    ::testing::Values(
        KeyCase{"letter", "KeyA", "a", none, ch('a')},
        KeyCase{"shifted letter", "KeyA", "A", shift, ch('A')},
        KeyCase{"French layout: the A key types q", "KeyA", "q", none, ch('q')},
        KeyCase{"the layout's é on Digit2", "Digit2", "\xC3\xA9", none, ch(130)},
        KeyCase{"the layout's ü", "BracketLeft", "\xC3\xBC", none, ch(129)},
        KeyCase{"pound sign", "Digit3", "\xC2\xA3", shift, ch(156)},
        KeyCase{"a character code page 437 lacks", "KeyE", "\xE2\x82\xAC", ctrl_alt, ex(18)},
        KeyCase{"the euro sign alone", "KeyE", "\xE2\x82\xAC", none, PcKey::unknown_key()},
        KeyCase{"Ctrl goes by the place, not the character", "KeyA", "q", ctrl, ch(1)},
        KeyCase{"Alt goes by the place", "KeyA", "q", alt, ex(30)},
        KeyCase{"a dead key types nothing yet", "BracketLeft", "Dead", none, std::nullopt},
        KeyCase{"an input method's key", "KeyA", "Process", none, std::nullopt},
        KeyCase{"Enter", "Enter", "Enter", none, ch(13)},
        KeyCase{"Ctrl+Enter", "Enter", "Enter", ctrl, ch(10)},
        KeyCase{"Escape", "Escape", "Escape", none, ch(27)},
        KeyCase{"F1", "F1", "F1", none, ex(59)},
        KeyCase{"Alt+F4", "F4", "F4", alt, ex(107)},
        KeyCase{"Home", "Home", "Home", none, ex(71)},
        KeyCase{"Ctrl+Home", "Home", "Home", ctrl, ex(119)},
        KeyCase{"keypad 8 with Num Lock", "Numpad8", "8", num_lock, ch('8')},
        KeyCase{"keypad 8 without", "Numpad8", "ArrowUp", none, ex(72)},
        KeyCase{"Ctrl+Pause is the break", "Pause", "Cancel", ctrl, PcKey::break_press()},
        KeyCase{"Ctrl+\\ is the held stop", "Backslash", "\\", ctrl, PcKey::held_stop_press()},
        KeyCase{"Ctrl+Alt+Pause is discarded", "Pause", "Pause", ctrl_alt, std::nullopt},
        KeyCase{"a modifier alone", "ShiftLeft", "Shift", shift, std::nullopt},
        KeyCase{"AltGr alone", "AltRight", "AltGraph", none, std::nullopt},
        KeyCase{"Meta with a letter: no PC key", "KeyA", "a", DomModifiers{.meta = true}, PcKey::unknown_key()},
        KeyCase{"a key the PC lacks", "F13", "F13", none, PcKey::unknown_key()},
        KeyCase{"a key of the layout's own", "IntlRo", "\\", none, ch('\\')},
        KeyCase{"no code, a character (xdotool's spare keycode)", "", "\xC3\xA9", none, ch(130)},
        KeyCase{"Space", "Space", " ", none, ch(' ')},
        KeyCase{"Shift+Tab", "Tab", "Tab", shift, ex(15)}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace glyphpad::web

namespace glyphpad::web {
namespace {

// Which modifier each key is, for the keys down; each is a modifier alone
// for the key map too.
TEST(DomModifierKeys, EachModifierKeyByItsCode) {
    using M = keys::ModifierKey;
    // AltRight appears twice because its code does not settle the answer: key "Alt" makes it alt,
    // "AltGraph" makes it other.
    const struct {
        const char* code;
        const char* key;
        M modifier;
    } cases[] = {
        {"ShiftLeft", "Shift", M::shift},     {"ShiftRight", "Shift", M::shift},
        {"ControlLeft", "Control", M::ctrl},  {"ControlRight", "Control", M::ctrl},
        {"AltLeft", "Alt", M::alt},           {"AltRight", "Alt", M::alt},
        {"AltRight", "AltGraph", M::other},   {"MetaLeft", "Meta", M::meta},
        {"MetaRight", "Meta", M::meta},       {"OSLeft", "OS", M::meta},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(modifier_key_for_dom(c.code, c.key), c.modifier) << c.code << " " << c.key;
        // No flags are set, so the key must be recognised as a modifier from code and key alone.
        const auto event = key_event_for_dom(c.code, c.key, DomModifiers{});
        // Must be an assertion, since the next line dereferences the event. A failure here ends
        // the whole loop.
        ASSERT_TRUE(event) << c.code;
        EXPECT_EQ(event->key, keys::Key::modifier) << c.code;
    }
    // "Control" is a key value, not a code, so it must not match.
    for (const char* code : {"KeyA", "Backslash", "CapsLock", "", "Control"})
        EXPECT_EQ(modifier_key_for_dom(code, "a"), M::none) << code;
}

}  // namespace
}  // namespace glyphpad::web
