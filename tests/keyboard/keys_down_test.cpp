// The keys down where key-ups go missing: scripts of a browser's keydowns,
// keyups and losses of the keyboard, and the count after each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/keyboard/keys_down.hpp"
#include "runtime/keyboard/pc_keyboard.hpp"

namespace glyphpad::keys {
namespace {

struct Step {
    enum Kind { down, up, lost } kind;
    const char* name = "";
    ModifierKey modifier = ModifierKey::none;
    std::uint8_t held = mod::none;  // a keydown's flags
    std::size_t count = 0;           // the keys down after it
};

struct Script {
    std::string name;
    std::vector<Step> steps;
};

void PrintTo(const Script& s, std::ostream* out) { *out << s.name; }

using M = ModifierKey;
constexpr auto down = Step::down;
constexpr auto up = Step::up;
constexpr auto lost = Step::lost;
constexpr std::uint8_t ctrl = mod::ctrl;
constexpr std::uint8_t shift = mod::shift;
constexpr std::uint8_t meta = mod::super;

class KeysDownScripts : public ::testing::TestWithParam<Script> {};

TEST_P(KeysDownScripts, CountWhatIsDown) {
    KeysDown keys;
    int at = 0;
    for (const Step& step : GetParam().steps) {
        switch (step.kind) {
            case Step::down: keys.press(step.name, step.modifier, step.held); break;
            case Step::up: keys.release(step.name, step.modifier); break;
            case Step::lost: keys.forget_all(); break;
        }
        EXPECT_EQ(keys.count(), step.count) << "after step " << at;
        ++at;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Events, KeysDownScripts,
    ::testing::Values(
        Script{"down_and_up",
               {{down, "KeyA", M::none, 0, 1}, {down, "KeyB", M::none, 0, 2}, {up, "KeyA", M::none, 0, 1},
                {up, "KeyB", M::none, 0, 0}}},
        Script{"a_repeat_is_the_same_key", {{down, "KeyA", M::none, 0, 1}, {down, "KeyA", M::none, 0, 1}}},
        Script{"a_key_with_no_name_is_not_kept", {{down, "", M::none, 0, 0}}},
        Script{"a_key_up_of_a_key_not_down", {{up, "KeyA", M::none, 0, 0}}},
        Script{"ctrl_backslash", {{down, "ControlLeft", M::ctrl, ctrl, 1}, {down, "Backslash", M::none, ctrl, 2}}},
        // A Mac's browser: no key-up for a key let go while Cmd is held.
        Script{"a_letter_let_go_while_meta_was_held",
               {{down, "MetaLeft", M::meta, meta, 1},
                {down, "KeyA", M::none, meta, 2},
                {up, "MetaLeft", M::meta, 0, 0}}},
        Script{"meta_up_leaves_the_other_modifiers",
               {{down, "ShiftLeft", M::shift, shift, 1},
                {down, "MetaLeft", M::meta, shift | meta, 2},
                {down, "KeyA", M::none, shift | meta, 3},
                {up, "MetaLeft", M::meta, 0, 1}}},
        Script{"meta_up_told_by_a_keydown_whose_flags_lack_it",
               {{down, "MetaLeft", M::meta, meta, 1},
                {down, "KeyA", M::none, meta, 2},
                {down, "ControlLeft", M::ctrl, ctrl, 1}}},
        Script{"a_modifier_whose_key_up_was_lost",
               {{down, "ShiftLeft", M::shift, shift, 1},
                {down, "ControlLeft", M::ctrl, ctrl, 1},
                {down, "Backslash", M::none, ctrl, 2}}},
        Script{"both_ctrls_up_by_the_flags",
               {{down, "ControlLeft", M::ctrl, ctrl, 1},
                {down, "ControlRight", M::ctrl, ctrl, 2},
                {down, "KeyA", M::none, 0, 1}}},
        Script{"a_modifier_held_unseen_counts_once",
               {{down, "Backslash", M::none, ctrl, 2},
                {down, "ControlLeft", M::ctrl, ctrl, 2},
                {up, "ControlLeft", M::ctrl, 0, 1},
                {up, "Backslash", M::none, 0, 0}}},
        Script{"an_unseen_modifier_let_go",
               {{down, "KeyA", M::none, shift | ctrl, 3}, {down, "KeyB", M::none, ctrl, 3}}},
        Script{"altgr_is_told_by_no_flag",
               {{down, "AltRight", M::other, 0, 1}, {down, "KeyQ", M::none, 0, 2}, {up, "AltRight", M::other, 0, 1}}},
        Script{"losing_the_keyboard_forgets_every_key",
               {{down, "ControlLeft", M::ctrl, ctrl, 1},
                {down, "KeyA", M::none, ctrl | shift, 3},
                {lost, "", M::none, 0, 0},
                {up, "ControlLeft", M::ctrl, 0, 0}}}),
    [](const auto& info) { return info.param.name; });

TEST(KeysDown, KeepsNoMoreThanAKeyboardHas) {
    KeysDown keys;
    for (std::size_t i = 0; i < 1000; ++i) keys.press("Key" + std::to_string(i), ModifierKey::none, mod::none);
    EXPECT_EQ(keys.count(), KeysDown::most_kept);
    keys.press("Key0", ModifierKey::none, mod::none);
    EXPECT_EQ(keys.count(), KeysDown::most_kept);
    keys.forget_all();
    EXPECT_EQ(keys.count(), 0u);
}

}  // namespace
}  // namespace glyphpad::keys
