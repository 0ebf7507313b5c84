#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>

#include "display/program_state.hpp"
#include "display/routines.hpp"
#include "runtime/core/break_check.hpp"
#include "runtime/core/checked_int.hpp"
#include "runtime/core/key_delivery.hpp"
#include "runtime/core/key_queue.hpp"
#include "runtime/core/stop.hpp"
#include "runtime/core/text_screen.hpp"
#include "runtime/core/tone_timing.hpp"
#include "tests/core/fake_host.hpp"

namespace glyphpad::testing {
namespace {

constexpr std::int64_t second = 1'000'000'000;

std::string row_text(int row) {
    std::string text = screen_row(row);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

const std::regex failure_line(
    "Illegal function call in line No line number in module GLYPHPAD at address [0-9A-F]{4}:[0-9A-F]{4}");

TEST(BreakStop, RightAfterStartUpReportsBelowTheLegend) {
    FakeHost fake;
    fake.break_at(second);
    run_program(fake);
    EXPECT_TRUE(fake.ended);
    EXPECT_EQ(row_text(10), "*Break*");
    EXPECT_EQ(row_text(11), "Hit any key to return to system");
    EXPECT_EQ(row_text(12), "");
    EXPECT_TRUE(fake.prompt_waited);
    EXPECT_EQ(fake.end_cursor_row, 12);
    EXPECT_EQ(fake.end_cursor_column, 1);
    EXPECT_EQ(fake.output, "");
}

TEST(BreakStop, TypedAheadKeysAreLost) {
    FakeHost fake;
    FakeHost::Event event;
    event.at_ns = second;
    event.keys = {ch('a'), ch('b')};
    event.break_press = true;
    fake.script.push_back(event);
    run_program(fake);
    EXPECT_TRUE(fake.ended);
    EXPECT_EQ(PaintOrigin.origin_column, 0);
    EXPECT_EQ(row_text(1), "Home=Top");
    // The typed-ahead keys sounded nothing: the only speaker calls are silences.
    for (const FakeHost::SpeakerCall& call : fake.speaker) EXPECT_EQ(call.steps, 0u);
}

TEST(BreakStop, ABreakAtThePromptIsDiscarded) {
    FakeHost fake;
    fake.break_at(second);
    fake.break_at(2 * second);
    fake.keys_at(3 * second, {ch('k')});
    run_program(fake);
    EXPECT_TRUE(fake.ended);
    EXPECT_EQ(fake.clock_ns, 3 * second);  // it waited for the key
    EXPECT_EQ(row_text(11), "Hit any key to return to system");
    EXPECT_EQ(row_text(12), "");
}

// Ctrl+\ through the keyboard side: a press paints glyph 28, only a hold of
// two seconds with no other key stops.
constexpr PcKey stop_key = PcKey::held_stop_press();
constexpr std::int64_t ms = 1'000'000;

// Ctrl+\ pressed at `from`, repeating every 40 ms after 600 ms until `to`.
void hold_stop_key(FakeHost& fake, std::int64_t from, std::int64_t to) {
    fake.stroke_at(from, keys::Stroke::press, stop_key);
    for (std::int64_t t = from + 600 * ms; t < to; t += 40 * ms) fake.stroke_at(t, keys::Stroke::repeat, stop_key);
}

TEST(StopKeyHold, AShortPressPaintsGlyph28AndTheToyGoesOn) {
    FakeHost fake;
    fake.stroke_at(second, keys::Stroke::press, stop_key);
    fake.stroke_at(second + 100 * ms, keys::Stroke::release);
    fake.stroke_at(3 * second, keys::Stroke::press, ch('a'));
    run_program(fake);
    EXPECT_FALSE(fake.ended);
    EXPECT_EQ(PaintOrigin.origin_column, 16);  // 28, then a
    EXPECT_EQ(screen_row(10).substr(0, 7), "       ");
}

TEST(StopKeyHold, HeldTwoSecondsStopsAndAtThePromptItsPressesAndRepeatsAreDiscarded) {
    FakeHost fake;
    hold_stop_key(fake, second, 3 * second + 100 * ms);
    // At the prompt: a hold of its own, then the key that ends the wait.
    hold_stop_key(fake, 4 * second, 7 * second);
    fake.stroke_at(7 * second, keys::Stroke::release);
    fake.stroke_at(8 * second, keys::Stroke::press, ch('k'));
    run_program(fake);
    ASSERT_TRUE(fake.ended);
    EXPECT_EQ(PaintOrigin.origin_column, 8);  // only the press painted, its repeats nothing
    EXPECT_EQ(row_text(8), "*Break*");
    EXPECT_EQ(row_text(9), "Hit any key to return to system");
    EXPECT_EQ(fake.clock_ns, 8 * second) << "the prompt ended before k";
}

// The key that ends the prompt is a new press: a key held since before the
// stop goes on repeating into it, and its repeats never count.
TEST(Stops, AtThePromptOnlyANewPressEndsTheWait) {
    struct Case {
        const char* name;
        std::function<void(FakeHost&)> script;
    } cases[] = {
        {"Ctrl let go first after the hold, \\ repeating on as itself",
         [](FakeHost& fake) {
             hold_stop_key(fake, second, 3 * second + 100 * ms);
             fake.stroke_at(3 * second + 100 * ms, keys::Stroke::release);  // Ctrl
             for (std::int64_t t = 3 * second + 140 * ms; t < 5 * second; t += 40 * ms)
                 fake.stroke_at(t, keys::Stroke::repeat, ch('\\'));
             fake.stroke_at(5 * second, keys::Stroke::release);
         }},
        {"a letter held through Ctrl+Pause",
         [](FakeHost& fake) {
             fake.stroke_at(second, keys::Stroke::press, ch('x'));
             fake.break_at(second + 300 * ms);
             for (std::int64_t t = second + 600 * ms; t < 5 * second; t += 40 * ms)
                 fake.stroke_at(t, keys::Stroke::repeat, ch('x'));
             fake.stroke_at(5 * second, keys::Stroke::release);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost fake;
        c.script(fake);
        fake.stroke_at(6 * second, keys::Stroke::press, ch('k'));
        run_program(fake);
        ASSERT_TRUE(fake.ended);
        bool prompted = false;
        for (int row = 1; row <= 25; ++row) prompted = prompted || row_text(row) == "Hit any key to return to system";
        EXPECT_TRUE(prompted);
        EXPECT_EQ(fake.clock_ns, 6 * second) << "a repeat ended the prompt";
    }
}

// A host that lost the keyboard sees no key go up: the hold ends there, and
// neither its deadline nor the repeats that come once the keyboard is back
// give the break.
TEST(StopKeyHold, LosingTheKeyboardEndsAHold) {
    reset_key_delivery();
    key_queue().clear();
    EXPECT_EQ(deliver_key_stroke(keys::Stroke::press, stop_key, 0, keys::OtherKeys::up), Delivered::key);
    EXPECT_EQ(deliver_key_stroke(keys::Stroke::repeat, stop_key, 600 * ms, keys::OtherKeys::up), Delivered::nothing);
    ASSERT_EQ(stop_hold_deadline(), 2 * second);
    cancel_stop_key_hold();
    EXPECT_EQ(stop_hold_deadline(), std::nullopt);
    EXPECT_EQ(deliver_due_hold(2 * second, keys::OtherKeys::up), Delivered::nothing);
    for (std::int64_t t = 2 * second; t < 3 * second; t += 40 * ms)
        EXPECT_EQ(deliver_key_stroke(keys::Stroke::repeat, stop_key, t, keys::OtherKeys::up), Delivered::nothing);
    EXPECT_FALSE(break_request.load());
    // Let go and pressed again: a hold of its own.
    deliver_key_stroke(keys::Stroke::release, std::nullopt, 3 * second, keys::OtherKeys::up);
    EXPECT_EQ(deliver_key_stroke(keys::Stroke::press, stop_key, 4 * second, keys::OtherKeys::up), Delivered::key);
    EXPECT_EQ(deliver_due_hold(6 * second, keys::OtherKeys::up), Delivered::break_request);
    reset_key_delivery();
    key_queue().clear();
    break_request.store(false);
}

TEST(StopKeyHold, HeldWithNoRepeatsStopsAtTwoSeconds) {
    FakeHost fake;
    fake.stroke_at(second, keys::Stroke::press, stop_key);
    fake.stroke_at(5 * second, keys::Stroke::release);
    run_program(fake);
    ASSERT_TRUE(fake.ended);
    EXPECT_EQ(row_text(8), "*Break*");
}

TEST(StopKeyHold, HoldsThatDoNotStop) {
    struct Case {
        const char* name;
        std::function<void(FakeHost&)> script;
    } cases[] = {
        {"let go after 1.9 s",
         [](FakeHost& fake) {
             hold_stop_key(fake, second, second + 1900 * ms);
             fake.stroke_at(second + 1900 * ms, keys::Stroke::release);
         }},
        {"another key pressed during the hold",
         [](FakeHost& fake) {
             hold_stop_key(fake, second, second + 1000 * ms);
             fake.stroke_at(second + 1000 * ms, keys::Stroke::press, ch('a'));
             // Its repeats go on after a's press, but belong to no hold.
             for (std::int64_t t = second + 1100 * ms; t < 4 * second; t += 40 * ms)
                 fake.stroke_at(t, keys::Stroke::repeat, stop_key);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost fake;
        c.script(fake);
        fake.stroke_at(6 * second, keys::Stroke::press, ch('z'));
        run_program(fake);
        EXPECT_FALSE(fake.ended);
        EXPECT_EQ(break_request.load(), false);
        EXPECT_EQ(fake.clock_ns, 6 * second);
    }
}

TEST(BreakStop, InTheToneWaitStopsBeforeTheNextGlyph) {
    FakeHost fake;
    // b comes while a's tone sounds, so b's tone waits; the break comes then.
    fake.keys_at(second, {ch('a')});
    fake.keys_at(second + 1'000'000, {ch('b')});
    fake.break_at(second + 10'000'000);
    run_program(fake);
    EXPECT_TRUE(fake.ended);
    EXPECT_EQ(PaintOrigin.origin_column, 8);  // only a was painted
    ASSERT_GE(fake.speaker.size(), 3u);
    // b's tone went to the speaker as its wait began; the stop cut it with
    // the sounding one.
    EXPECT_EQ(fake.speaker[1].divisor, 1193180 / tone_frequency('b'));
    EXPECT_EQ(fake.speaker[1].at_ns, second + 1'000'000);
    EXPECT_EQ(fake.speaker.back().steps, 0u);  // the sounding tone was cut
}

// The sounding tone stops before the prompt appears, for both stops: a
// break in a's tone, and a failure key while a's tone still sounds.
TEST(Stops, CutTheSoundingToneBeforeThePromptIsShown) {
    for (bool failure : {false, true}) {
        SCOPED_TRACE(failure ? "failure" : "break");
        FakeHost fake;
        fake.keys_at(second, {ch('a')});
        fake.code_reported_for_tests = 136;
        if (failure)
            fake.keys_at(second + 1'000'000, {ext(136)});
        else
            fake.break_at(second + 1'000'000);
        run_program(fake);
        ASSERT_TRUE(fake.ended);
        const auto& h = fake.happenings;
        const auto last_play = std::find(h.rbegin(), h.rend(), "play");
        ASSERT_NE(last_play, h.rend()) << "a's tone never sounded";
        const auto prompt = std::find(last_play.base(), h.end(), "prompt");
        ASSERT_NE(prompt, h.end()) << "no prompt";
        EXPECT_NE(std::find(last_play.base(), prompt, "silence"), prompt) << "the tone was not cut before the prompt";
    }
}

// A break that arrives just after a cell of a glyph was located, before it
// was printed: the report starts on that very cell.
TEST(BreakStop, BetweenACellsLocateAndItsPrintReportsOnTheCellJustLocated) {
    FakeHost dry;
    dry.keys_at(second, {ch('A')});
    run_program(dry);
    // A glyph's cells are painted right to left, so a print leaves the cursor
    // one column right of the cell located before it, and each locate moves
    // it elsewhere: the updates that did so while A was painted.
    std::vector<long> locates;
    for (std::size_t i = 1; i < dry.shown.size(); ++i) {
        const FakeHost::Shown& before = dry.shown[i - 1];
        const FakeHost::Shown& now = dry.shown[i];
        const bool printed = now.cursor_row == before.cursor_row && now.cursor_column == before.cursor_column + 1;
        if (now.at_ns >= second && !printed) locates.push_back(static_cast<long>(i) + 1);
    }
    ASSERT_GE(locates.size(), 20u);

    for (long show : {locates[3], locates[locates.size() / 2]}) {
        const FakeHost::Shown& located = dry.shown[static_cast<std::size_t>(show - 1)];
        SCOPED_TRACE(::testing::Message() << "cell " << located.cursor_row << "," << located.cursor_column);
        FakeHost fake;
        fake.keys_at(second, {ch('A')});
        fake.break_at_show(show);
        run_program(fake);
        ASSERT_TRUE(fake.ended);
        EXPECT_EQ(screen_row(located.cursor_row).substr(static_cast<std::size_t>(located.cursor_column - 1), 7),
                  "*Break*");
    }
}

// A break already pending when the program starts stops it while the glyphs
// load: the screen is never cleared, so it keeps what it showed before.
TEST(BreakStop, PendingAtTheStartStopsBeforeTheScreenIsCleared) {
    FakeHost fake;
    run_steps(fake, [] {
        key_queue().request_break();
        start_up();
    });
    ASSERT_TRUE(fake.ended);
    EXPECT_EQ(TextScreen.clears, 0u);
    EXPECT_FALSE(TextScreen.used);
    // Nothing went to the display; the report is console text.
    EXPECT_EQ(fake.shows, 0);
    EXPECT_EQ(fake.output.rfind("*Break*", 0), 0u) << fake.output;
}

TEST(FailureStop, ReportIsWrappedThenAnEmptyLineAndThePrompt) {
    FakeHost fake;
    fake.code_reported_for_tests = 136;
    fake.keys_at(second, {ext(136)});
    run_program(fake);
    EXPECT_TRUE(fake.ended);
    EXPECT_EQ(row_text(10), "");
    std::string report = screen_row(11) + row_text(12);
    EXPECT_EQ(report.size(), 84u);
    EXPECT_TRUE(std::regex_match(report, failure_line)) << report;
    EXPECT_EQ(row_text(13), "");
    EXPECT_EQ(row_text(14), "Hit any key to return to system");
    EXPECT_EQ(fake.end_cursor_row, 15);
    EXPECT_EQ(fake.end_cursor_column, 1);
}

TEST(FailureStop, AReportThatReachesRow25ScrollsTheWholeScreen) {
    FakeHost fake;
    std::int64_t t = second;
    for (int i = 0; i < 30; ++i, t += second) fake.keys_at(t, {PcKey::character(219)});
    fake.code_reported_for_tests = 137;
    fake.keys_at(t, {ext(137)});
    run_program(fake);
    // The report starts on row 25; its wrap and the three line ends after it
    // each scrolled all 25 rows up by one.
    std::string report = screen_row(21) + row_text(22);
    EXPECT_TRUE(std::regex_match(report, failure_line)) << report;
    EXPECT_EQ(row_text(20), std::string(80, '#'));
    EXPECT_EQ(row_text(23), "");
    EXPECT_EQ(row_text(24), "Hit any key to return to system");
    EXPECT_EQ(row_text(25), "");
    EXPECT_EQ(fake.end_cursor_row, 24);
}

TEST(RedirectedOutput, BreakReportsAreTheExactBytesWithNoPrompt) {
    struct Case {
        bool stdin_redirected;
        bool stdout_redirected;
        bool on_screen;
    } cases[] = {
        {false, true, false},
        {true, false, true},
        {true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "stdin " << c.stdin_redirected << ", stdout " << c.stdout_redirected);
        FakeHost fake;
        fake.stdin_redirected = c.stdin_redirected;
        fake.stdout_redirected = c.stdout_redirected;
        if (c.stdin_redirected) fake.input = std::string(1000, 'x');
        fake.break_at_show(11);  // as the legend's last line is shown
        run_program(fake);
        EXPECT_TRUE(fake.ended);
        EXPECT_FALSE(fake.prompt_waited);
        if (c.on_screen) {
            EXPECT_EQ(fake.output, "");
            EXPECT_NE(row_text(10).find("*Break*"), std::string::npos);
        } else {
            EXPECT_EQ(fake.output, "*Break*");
        }
    }
}

TEST(RedirectedOutput, FailureReportsAreTheExactBytesWithNoPrompt) {
    struct Case {
        const char* name;
        bool stdin_redirected;
        // Redirected input carries no extended key, so there the failing
        // step is the mapping of one on its own.
        std::function<void(FakeHost&)> run;
    } cases[] = {
        {"alt_f12_typed", false,
         [](FakeHost& fake) {
             fake.code_reported_for_tests = 140;
             fake.keys_at(second, {ext(140)});
             run_program(fake);
         }},
        {"mapping_fails_with_input_redirected", true,
         [](FakeHost& fake) {
             run_steps(fake, [] {
                 clear_screen();
                 current_key = KeyString::of_code(checked16(140 + 120));
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost fake;
        fake.stdin_redirected = c.stdin_redirected;
        fake.stdout_redirected = true;
        if (c.stdin_redirected) fake.input = std::string(1000, 'x');
        c.run(fake);
        EXPECT_TRUE(fake.ended);
        EXPECT_FALSE(fake.prompt_waited);
        ASSERT_EQ(fake.output.size(), 2 + 84 + 2u);
        EXPECT_EQ(fake.output.substr(0, 2), "\r\n");
        EXPECT_TRUE(std::regex_match(fake.output.substr(2, 84), failure_line)) << fake.output;
        EXPECT_EQ(fake.output.substr(86), "\r\n");
        EXPECT_EQ(row_text(11), "");  // nothing on the screen
    }
}

TEST(FailureStop, CodePositionIdentifiesTheFailingStep) {
    auto position_of = [](const std::function<void()>& step) {
        FakeHost fake;
        fake.stdout_redirected = true;
        run_steps(fake, step);
        return fake.output;
    };
    auto first = [] { checked16(32767 + 1); };
    auto second_step = [] { checked16(-32768 - 1); };
    // Two steps on one line: the inner one fails, or the outer one.
    auto steps = [](bool inner_fails) { checked16(checked16(inner_fails ? 40000 : 1) + (inner_fails ? 0 : 40000)); };
    auto inner = [&] { steps(true); };
    auto nested = [&] { steps(false); };
    EXPECT_EQ(position_of(first), position_of(first));
    EXPECT_NE(position_of(first), position_of(second_step));
    EXPECT_NE(position_of(nested), position_of(inner));
    EXPECT_TRUE(position_of(first).starts_with("\r\nOverflow in line No line number in module GLYPHPAD at address "));
}

TEST(CheckedArithmetic, SixteenBitLimits) {
    struct Case {
        std::int64_t value;
        bool fits;
    } cases[] = {{32767, true}, {-32768, true}, {32768, false}, {-32769, false}, {0, true}};
    for (const Case& c : cases) {
        FakeHost fake;
        fake.stdout_redirected = true;
        std::int16_t got = 0;
        run_steps(fake, [&] { got = checked16(c.value); });
        EXPECT_EQ(fake.ended, !c.fits) << c.value;
        if (c.fits) {
            EXPECT_EQ(got, c.value);
        }
    }
}

TEST(CellStrings, IndexIsChecked) {
    for (int index : {-1, 2}) {
        FakeHost fake;
        fake.stdout_redirected = true;
        run_steps(fake, [&] { CellStrings.get(index); });
        EXPECT_TRUE(fake.output.starts_with("\r\nSubscript out of range in ")) << index;
    }
}

TEST(KeyStrings, OneCharacterConversionAndEmptyStrings) {
    for (int code : {256, -1, 260}) {
        FakeHost fake;
        fake.stdout_redirected = true;
        run_steps(fake, [&] { KeyString::of_code(code); });
        EXPECT_TRUE(fake.output.starts_with("\r\nIllegal function call in ")) << code;
    }
    FakeHost fake;
    fake.stdout_redirected = true;
    run_steps(fake, [] { KeyString{}.first(); });
    EXPECT_TRUE(fake.output.starts_with("\r\nIllegal function call in "));
}

TEST(NormalEnd, EndOfRedirectedInputEndsQuietly) {
    FakeHost fake;
    fake.stdin_redirected = true;
    fake.stdout_redirected = true;
    run_program(fake);
    EXPECT_TRUE(fake.ended);
    EXPECT_EQ(fake.output, "");
}

}  // namespace
}  // namespace glyphpad::testing
