// Ctrl+\ stops only when held, and only alone: scripts of strokes with their
// times and the other keys down, and what each stroke gives.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/keyboard/stop_key_hold.hpp"

namespace glyphpad::keys {
namespace {

constexpr PcKey stop_key = PcKey::held_stop_press();
constexpr PcKey a = PcKey::character('a');
constexpr PcKey c28 = PcKey::character(28);
constexpr PcKey brk = PcKey::break_press();

struct Step {
    Stroke stroke;
    std::optional<PcKey> key;
    int at_ms;
    std::optional<PcKey> gives;
    OtherKeys others = OtherKeys::up;
};

struct Script {
    std::string name;
    std::vector<Step> steps;
    // The break from due() at this time, when a deadline is expected.
    std::optional<int> breaks_when_due_at_ms;
};

constexpr OtherKeys down = OtherKeys::down;
constexpr OtherKeys unknown = OtherKeys::unknown;

void PrintTo(const Script& s, std::ostream* out) { *out << s.name; }

class StopKeyHoldScripts : public ::testing::TestWithParam<Script> {};

TEST_P(StopKeyHoldScripts, GiveWhatTheRuleSays) {
    StopKeyHold hold;
    for (const Step& step : GetParam().steps) {
        EXPECT_EQ(hold.take(step.stroke, step.key, step.at_ms * 1'000'000LL, step.others), step.gives) << "at " << step.at_ms << " ms";
    }
    const auto deadline = hold.deadline();
    if (!GetParam().breaks_when_due_at_ms) {
        EXPECT_FALSE(deadline) << "a hold is still running";
        return;
    }
    ASSERT_TRUE(deadline);
    EXPECT_EQ(*deadline, *GetParam().breaks_when_due_at_ms * 1'000'000LL);
    EXPECT_EQ(hold.due(*deadline - 1, OtherKeys::up), std::nullopt);
    EXPECT_EQ(hold.due(*deadline, OtherKeys::up), brk);
    EXPECT_EQ(hold.due(*deadline + 1, OtherKeys::up), std::nullopt) << "a second break";
}

using S = Stroke;

INSTANTIATE_TEST_SUITE_P(
    Strokes, StopKeyHoldScripts,
    ::testing::Values(
        // Hosts that see presses, repeats and releases.
        Script{"short_press_is_28", {{S::press, stop_key, 0, c28}, {S::release, std::nullopt, 150, std::nullopt}}, {}},
        Script{"held_two_seconds_breaks_on_a_repeat",
               {{S::press, stop_key, 0, c28},
                {S::repeat, stop_key, 600, std::nullopt},
                {S::repeat, stop_key, 1999, std::nullopt},
                {S::repeat, stop_key, 2000, brk},
                {S::repeat, stop_key, 2100, std::nullopt}},
               {}},
        Script{"held_with_no_repeats_breaks_at_the_deadline", {{S::press, stop_key, 0, c28}}, 2000},
        Script{"let_go_at_1_9_seconds",
               {{S::press, stop_key, 0, c28},
                {S::repeat, stop_key, 1900, std::nullopt},
                {S::release, std::nullopt, 1900, std::nullopt},
                {S::repeat, stop_key, 2100, std::nullopt}},
               {}},
        Script{"another_key_during_the_hold",
               {{S::press, stop_key, 0, c28},
                {S::press, a, 500, a},
                {S::repeat, stop_key, 2500, std::nullopt}},
               {}},
        Script{"a_modifier_pressed_during_the_hold",
               {{S::press, stop_key, 0, c28}, {S::press, std::nullopt, 500, std::nullopt}},
               {}},
        Script{"other_keys_repeat_and_release_as_usual",
               {{S::press, a, 0, a}, {S::repeat, a, 500, a}, {S::release, a, 600, std::nullopt}},
               {}},
        // A palm: keys already down when Ctrl+\ goes down, or that go
        // down with no stroke seen, as a window's and the console's keyboard
        // state tells.
        Script{"pressed_among_keys_held_is_28_and_no_hold",
               {{S::press, stop_key, 0, c28, down},
                {S::repeat, stop_key, 600, std::nullopt, down},
                {S::repeat, stop_key, 2500, std::nullopt, down},
                {S::repeat, stop_key, 3000, std::nullopt}},
               {}},
        Script{"the_others_let_go_then_pressed_alone_breaks",
               {{S::press, stop_key, 0, c28, down},
                {S::release, std::nullopt, 1000, std::nullopt, down},
                {S::release, std::nullopt, 1100, std::nullopt},
                {S::press, stop_key, 1500, c28},
                {S::repeat, stop_key, 2100, std::nullopt}},
               3500},
        Script{"a_key_down_unseen_during_the_hold_ends_it",
               {{S::press, stop_key, 0, c28},
                {S::repeat, stop_key, 600, std::nullopt},
                {S::repeat, stop_key, 700, std::nullopt, down},
                {S::repeat, stop_key, 2500, std::nullopt}},
               {}},
        Script{"unknown_others_go_by_the_strokes", {{S::press, stop_key, 0, c28, unknown}}, 2000},
        Script{"a_repeat_whose_press_was_not_seen", {{S::repeat, stop_key, 2500, std::nullopt}}, {}},
        Script{"pressed_again_after_a_release_starts_again",
               {{S::press, stop_key, 0, c28},
                {S::release, std::nullopt, 1500, std::nullopt},
                {S::press, stop_key, 1600, c28},
                {S::repeat, stop_key, 3000, std::nullopt}},
               3600},
        // A terminal: only reports, each a press or a repeat.
        Script{"terminal_run_of_two_seconds_breaks",
               {{S::report, stop_key, 0, c28},
                {S::report, stop_key, 660, std::nullopt},
                {S::report, stop_key, 700, std::nullopt},
                {S::report, stop_key, 1000, std::nullopt},
                {S::report, stop_key, 1300, std::nullopt},
                {S::report, stop_key, 1600, std::nullopt},
                {S::report, stop_key, 1900, std::nullopt},
                {S::report, stop_key, 2000, brk},
                {S::report, stop_key, 2040, std::nullopt}},
               {}},
        Script{"terminal_first_repeat_too_late_is_a_new_press",
               {{S::report, stop_key, 0, c28}, {S::report, stop_key, 1001, c28}},
               {}},
        Script{"terminal_gap_over_300_ms_starts_again",
               {{S::report, stop_key, 0, c28},
                {S::report, stop_key, 500, std::nullopt},
                {S::report, stop_key, 801, c28},
                {S::report, stop_key, 1100, std::nullopt},
                {S::report, stop_key, 2700, c28}},
               {}},
        Script{"terminal_run_broken_by_another_key",
               {{S::report, stop_key, 0, c28},
                {S::report, stop_key, 500, std::nullopt},
                {S::report, a, 600, a},
                {S::report, stop_key, 700, c28}},
               {}},
        // Kitty with event types: the press is still a report, its repeats
        // and its release are named.
        Script{"kitty_repeats_hold_it",
               {{S::report, stop_key, 0, c28},
                {S::repeat, stop_key, 500, std::nullopt},
                {S::repeat, stop_key, 1999, std::nullopt},
                {S::repeat, stop_key, 2000, brk}},
               {}},
        Script{"kitty_release_ends_the_run",
               {{S::report, stop_key, 0, c28},
                {S::repeat, stop_key, 600, std::nullopt},
                {S::release, stop_key, 1500, std::nullopt},
                {S::report, stop_key, 1600, c28},
                {S::repeat, stop_key, 2100, std::nullopt},
                {S::repeat, stop_key, 3000, std::nullopt}},
               {}},
        Script{"terminal_run_stops_short_of_two_seconds",
               {{S::report, stop_key, 0, c28}, {S::report, stop_key, 600, std::nullopt},
                {S::report, stop_key, 900, std::nullopt}, {S::report, stop_key, 1200, std::nullopt},
                {S::report, stop_key, 1500, std::nullopt}, {S::report, stop_key, 1800, std::nullopt},
                {S::report, stop_key, 1900, std::nullopt}},
               {}}),
    [](const auto& info) { return info.param.name; });

// At the deadline with a key down that no stroke told of: no break, and no
// later one from the same hold.
TEST(StopKeyHoldDeadline, AKeyDownAtTheDeadlineEndsTheHold) {
    StopKeyHold hold;
    ASSERT_EQ(hold.take(Stroke::press, stop_key, 0, OtherKeys::up), c28);
    ASSERT_EQ(hold.deadline(), 2'000'000'000);
    EXPECT_EQ(hold.due(2'000'000'000, OtherKeys::down), std::nullopt);
    EXPECT_EQ(hold.deadline(), std::nullopt);
    EXPECT_EQ(hold.due(2'500'000'000, OtherKeys::up), std::nullopt);
    EXPECT_EQ(hold.take(Stroke::repeat, stop_key, 2'600'000'000, OtherKeys::up), std::nullopt);
}

TEST(StopKeyHoldCount, TheChordIsTwoKeys) {
    EXPECT_EQ(other_keys_from_count(0), OtherKeys::up);
    EXPECT_EQ(other_keys_from_count(2), OtherKeys::up);
    EXPECT_EQ(other_keys_from_count(3), OtherKeys::down);
}

}  // namespace
}  // namespace glyphpad::keys
