// The rule every host's key map keeps: chords by the key's place, other
// keys by the character the layout typed, and UTF-8 read strictly.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "runtime/keyboard/typed_character.hpp"

namespace glyphpad::keys {
namespace {

struct TextCase {
    std::string name;
    std::string_view text;
    std::optional<char32_t> character;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class OnlyCharacter : public ::testing::TestWithParam<TextCase> {};

TEST_P(OnlyCharacter, ReadsOneCharacterOrNone) { EXPECT_EQ(only_character(GetParam().text), GetParam().character); }

INSTANTIATE_TEST_SUITE_P(
    Utf8, OnlyCharacter,
    ::testing::Values(TextCase{"ascii", "a", U'a'}, TextCase{"two_bytes", "\xC3\xA9", U'\u00E9'},
                      TextCase{"three_bytes", "\xE2\x82\xAC", U'\u20AC'},
                      TextCase{"four_bytes", "\xF0\x9F\x98\x80", U'\U0001F600'},
                      TextCase{"empty", "", std::nullopt}, TextCase{"two_characters", "ab", std::nullopt},
                      TextCase{"a_name_of_the_dom", "Dead", std::nullopt},
                      TextCase{"cut_short", "\xC3", std::nullopt},
                      TextCase{"continuation_byte_alone", "\xA9", std::nullopt},
                      TextCase{"continuation_missing", "\xE2\x82" "a", std::nullopt},
                      TextCase{"overlong_slash", "\xC0\xAF", std::nullopt},
                      TextCase{"overlong_three_bytes", "\xE0\x80\xAF", std::nullopt},
                      TextCase{"surrogate", "\xED\xA0\x80", std::nullopt},
                      TextCase{"beyond_unicode", "\xF4\x90\x80\x80", std::nullopt},
                      TextCase{"five_byte_lead", "\xF8\x88\x80\x80\x80", std::nullopt},
                      TextCase{"character_then_garbage", "a\xFF", std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(ModsFrom, EachModifierAndLockIsItsBit) {
    EXPECT_EQ(mods_from({}), mod::none);
    EXPECT_EQ(mods_from({.shift = true}), mod::shift);
    EXPECT_EQ(mods_from({.ctrl = true}), mod::ctrl);
    EXPECT_EQ(mods_from({.alt = true}), mod::alt);
    EXPECT_EQ(mods_from({.meta = true}), mod::super);
    EXPECT_EQ(mods_from({.caps_lock = true}), mod::caps_lock);
    EXPECT_EQ(mods_from({.num_lock = true}), mod::num_lock);
    EXPECT_EQ(mods_from({true, true, true, true, true, true}),
              mod::shift | mod::ctrl | mod::alt | mod::super | mod::caps_lock | mod::num_lock);
}

// A key press by its place, with what it typed, and the key it gives.
struct PressCase {
    std::string name;
    Key key;
    char32_t ch;
    std::uint8_t mods;
    std::optional<std::string_view> typed;
    // Nothing: no key. Else the key, its character and its text.
    std::optional<KeyEvent> gives;
};

void PrintTo(const PressCase& c, std::ostream* out) { *out << c.name; }

KeyEvent event(Key key, char32_t ch, std::uint8_t mods, char32_t text = 0, bool several = false) {
    return {.key = key, .ch = ch, .mods = mods, .text = text, .text_is_several = several};
}

class KeyEventWithText : public ::testing::TestWithParam<PressCase> {};

TEST_P(KeyEventWithText, GoesByThePlaceOrByTheCharacter) {
    const PressCase& c = GetParam();
    const std::optional<KeyEvent> got = key_event_with_text(event(c.key, c.ch, c.mods), c.typed);
    ASSERT_EQ(got.has_value(), c.gives.has_value());
    if (!got) return;
    EXPECT_EQ(got->key, c.gives->key);
    EXPECT_EQ(got->ch, c.gives->ch);
    EXPECT_EQ(got->mods, c.gives->mods);
    EXPECT_EQ(got->text, c.gives->text);
    EXPECT_EQ(got->text_is_several, c.gives->text_is_several);
}

constexpr auto none = mod::none;

INSTANTIATE_TEST_SUITE_P(
    Rule, KeyEventWithText,
    ::testing::Values(
        PressCase{"letter_by_its_character", Key::text, 'q', none, "a", event(Key::text, 'q', none, 'a')},
        PressCase{"shift_and_the_locks_let_the_character_decide", Key::text, 'a',
                  mod::shift | mod::caps_lock | mod::num_lock, "a",
                  event(Key::text, 'a', mod::shift | mod::caps_lock | mod::num_lock, 'a')},
        PressCase{"ctrl_goes_by_the_place", Key::text, 'q', mod::ctrl, "a", event(Key::text, 'q', mod::ctrl)},
        PressCase{"alt_goes_by_the_place", Key::text, 'q', mod::alt, "a", event(Key::text, 'q', mod::alt)},
        PressCase{"super_goes_by_the_place", Key::text, 'q', mod::super, "a", event(Key::text, 'q', mod::super)},
        PressCase{"a_key_that_types_no_character_goes_by_the_place", Key::kp_8, 0, none, "8",
                  event(Key::kp_8, 0, none)},
        PressCase{"a_key_with_no_place_is_its_character", Key::other, 0, none, "\xC3\xBC",
                  event(Key::text, U'\u00FC', none, U'\u00FC')},
        PressCase{"a_key_with_no_place_and_no_text", Key::other, 0, none, std::nullopt, event(Key::other, 0, none)},
        PressCase{"a_key_with_no_place_in_a_chord", Key::other, 0, mod::ctrl, "x", event(Key::other, 0, mod::ctrl)},
        PressCase{"a_dead_key_gives_nothing_yet", Key::text, '[', none, std::nullopt, std::nullopt},
        PressCase{"several_characters", Key::text, 'a', none, "ab", event(Key::text, 'a', none, 0, true)},
        PressCase{"no_text_that_can_be_read", Key::text, 'a', none, "\xC3", event(Key::text, 'a', none, 0, true)},
        PressCase{"empty_text", Key::text, 'a', none, "", event(Key::text, 'a', none, 0, true)}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace glyphpad::keys
