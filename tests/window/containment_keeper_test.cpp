// The containment keeper's decisions: a table of facts and the actions they
// call for, and its asking again without end while the keyboard is not held.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "runtime/window/containment_keeper.hpp"

namespace glyphpad::window {
namespace {

using namespace std::chrono_literals;
using Clock = ContainmentKeeper::Clock;

// Every test starts its clock here and hands the keeper the time as an argument, so no test sleeps
// and a minute of retries runs at once. It must stay above `cases`, whose expected wake times are
// worked out from it when the program starts.
const Clock::time_point t0{std::chrono::seconds(1000)};

// One row of the table: the facts for a single decision and all that it should bring about. `name`
// becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct Case {
    const char* name;
    ContainmentFacts facts;
    ContainmentActions actions;  // of a keeper that has never decided before
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Facts of a toy on X11 whose window has the focus and whose grabs are held.
ContainmentFacts held_on_x11() {
    ContainmentFacts f;
    f.window_focused = true;
    f.sdl_grab_asked = true;
    f.x_grab = XGrab::held;
    return f;
}

ContainmentFacts with(ContainmentFacts f, void (*change)(ContainmentFacts&)) {
    change(f);
    return f;
}

// Starts from default actions, so whatever a row does not set is expected not to happen; a row
// without `decide_again_at` expects no timed wake.
ContainmentActions act(void (*set)(ContainmentActions&)) {
    ContainmentActions a;
    set(a);
    return a;
}

const Case cases[] = {
    {"AllHeldNothingToDo", held_on_x11(), {}},
    {"AllHeldAnEventAsksBothAgainTheyMayHaveGone",
     with(held_on_x11(), [](ContainmentFacts& f) { f.focus_or_grab_moved = true; }),
     act([](ContainmentActions& a) {
         a.ask_sdl_grab = true;
         a.ask_x_grab = true;
     })},
    {"AllHeldUnfocusedAnEventAsksTheXGrabAgain",
     with(held_on_x11(),
          [](ContainmentFacts& f) {
              // Compared with the row above, the lost focus drops the SDL ask and leaves the X
              // one.
              f.window_focused = false;
              f.focus_or_grab_moved = true;
          }),
     act([](ContainmentActions& a) { a.ask_x_grab = true; })},
    {"AtTheStartEverythingIsAskedFor",
     with({}, [](ContainmentFacts& f) { f.x_grab = XGrab::not_asked; }),
     act([](ContainmentActions& a) {
         // Neither grab has been asked for, so both are, although the facts report no focus. The X
         // grab is not held yet, so the keeper also wants to be woken 250 ms later to try it
         // again.
         a.ask_sdl_grab = true;
         a.ask_x_grab = true;
         a.decide_again_at = t0 + 250ms;
     })},
    {"SdlLetGoWithTheFocusTheXGrabIsAskedAtOnceWithoutTheFocus",
     with(held_on_x11(),
          [](ContainmentFacts& f) {
              f.window_focused = false;
              f.x_grab = XGrab::not_asked;
              f.focus_or_grab_moved = true;
          }),
     act([](ContainmentActions& a) {
         a.ask_x_grab = true;
         a.decide_again_at = t0 + 250ms;
     })},
    {"AnotherClientsGrabIsAskedAboutAgainLaterNeverFought",
     with(held_on_x11(),
          [](ContainmentFacts& f) {
              f.window_focused = false;
              f.x_grab = XGrab::refused;
              f.other_client_grab = true;
          }),
     act([](ContainmentActions& a) {
         a.ask_x_grab = true;
         a.decide_again_at = t0 + 250ms;
     })},
    {"OnWaylandUnfocusedThereIsNothingToAsk",
     with({}, [](ContainmentFacts& f) {
         // Rows that start from `{}` and leave `x_grab` alone expect no X ask: its default calls
         // for none.
         f.sdl_grab_asked = true;
         f.focus_or_grab_moved = true;
     }),
     {}},
    {"OnWaylandTheFocusBackAsksTheInhibitorAgain",
     with({}, [](ContainmentFacts& f) {
         f.sdl_grab_asked = true;
         f.window_focused = true;
         f.focus_or_grab_moved = true;
     }),
     act([](ContainmentActions& a) { a.ask_sdl_grab = true; })},
    {"ABlackWindowFocusedHoldsThereAndAsksTheFocusBack",
     with({}, [](ContainmentFacts& f) {
         f.sdl_grab_asked = true;
         f.black_window_focused = true;
         f.focus_or_grab_moved = true;
     }),
     act([](ContainmentActions& a) {
         a.hold_on_black_window = true;
         a.ask_focus_back = true;
     })},
    {"ABlackWindowFocusedWhileAnotherClientHoldsAGrabAsksNoFocus",
     with({}, [](ContainmentFacts& f) {
         // The facts of the row above plus another client's grab, which takes away both the hold
         // on the black window and the asking for focus.
         f.sdl_grab_asked = true;
         f.black_window_focused = true;
         f.focus_or_grab_moved = true;
         f.other_client_grab = true;
     }),
     {}},
    {"TheHandBackGivesEverythingBackAndAsksNothing",
     with({}, [](ContainmentFacts& f) {
         // Facts that bring asks in other rows stand here together; `hand_back_begun` overrules
         // them and leaves `give_back` alone.
         f.x_grab = XGrab::refused;
         f.focus_or_grab_moved = true;
         f.black_window_focused = true;
         f.renew_inhibitor_allowed = true;
         f.window_focused = true;
         f.hand_back_begun = true;
     }),
     act([](ContainmentActions& a) { a.give_back = true; })},
    {"ARenewableInhibitorIsRenewedWhileFocused",
     with({}, [](ContainmentFacts& f) {
         f.sdl_grab_asked = true;
         f.window_focused = true;
         f.renew_inhibitor_allowed = true;
     }),
     act([](ContainmentActions& a) {
         // With `inhibitor_heard` unset the renewal is repeated by the clock, so the next is due
         // at t0 + 250 ms. The rows below that set it expect no timed wake.
         a.renew_inhibitor = true;
         a.decide_again_at = t0 + 250ms;
     })},
    {"ARenewableInhibitorIsNotRenewedWithoutTheFocus",
     with({}, [](ContainmentFacts& f) {
         f.sdl_grab_asked = true;
         f.renew_inhibitor_allowed = true;
     }),
     {}},
    {"TheToysOwnInhibitorInForceIsNotRenewedAndNothingWakes",
     with({}, [](ContainmentFacts& f) {
         f.sdl_grab_asked = true;
         f.window_focused = true;
         f.renew_inhibitor_allowed = true;
         f.inhibitor_heard = true;
     }),
     {}},
    {"TheToysOwnInhibitorOutOfForceIsRenewedAtOnce",
     with({}, [](ContainmentFacts& f) {
         f.sdl_grab_asked = true;
         f.window_focused = true;
         f.renew_inhibitor_allowed = true;
         f.inhibitor_heard = true;
         f.inhibitor_inactive = true;
     }),
     act([](ContainmentActions& a) { a.renew_inhibitor = true; })},
    {"TheToysOwnInhibitorOutOfForceWithoutAStoredAllowIsNotRenewed",
     with({}, [](ContainmentFacts& f) {
         f.sdl_grab_asked = true;
         f.window_focused = true;
         f.inhibitor_heard = true;
         f.inhibitor_inactive = true;
     }),
     {}},
    {"AWindowJustMadeIsRaisedFocusedAndGrabbedThoughTheOldOnesGrabWasAsked",
     with({}, [](ContainmentFacts& f) {
         f.sdl_grab_asked = true;
         f.window_made = true;
     }),
     act([](ContainmentActions& a) {
         a.raise_and_focus = true;
         a.ask_sdl_grab = true;
     })},
    {"BlackWindowsMadeWhileFocusedGiveTheFocusBack",
     with({}, [](ContainmentFacts& f) {
         f.sdl_grab_asked = true;
         f.window_focused = true;
         f.black_windows_made_while_focused = true;
     }),
     act([](ContainmentActions& a) { a.keep_focus = true; })},
    {"AnInhibitorWantedAnewIsAskedForOnceWithoutRenewals",
     with({}, [](ContainmentFacts& f) {
         f.sdl_grab_asked = true;
         // Neither the focus nor `renew_inhibitor_allowed` is set, yet a renewal is expected: this
         // fact needs neither, and it sets no next wake.
         f.inhibitor_wanted_anew = true;
     }),
     act([](ContainmentActions& a) { a.renew_inhibitor = true; })},
    {"TheHandBackRaisesNothingFocusesNothingAndAsksNoInhibitor",
     with({}, [](ContainmentFacts& f) {
         f.window_made = true;
         f.black_windows_made_while_focused = true;
         f.inhibitor_wanted_anew = true;
         f.hand_back_begun = true;
     }),
     act([](ContainmentActions& a) { a.give_back = true; })},
};

class Decisions : public ::testing::TestWithParam<Case> {};

TEST_P(Decisions, FactsGiveTheirActions) {
    // A keeper remembers when it last asked, so each row gets a new one; with a shared keeper an
    // ask made for one row at t0 could hold back those of later rows.
    ContainmentKeeper keeper;
    const ContainmentActions got = keeper.decide(GetParam().facts, t0);
    const ContainmentActions& want = GetParam().actions;
    // Compared field by field, so a failure names the action that is wrong. An action added to
    // ContainmentActions needs a line here too, or the table will not check it.
    EXPECT_EQ(got.raise_and_focus, want.raise_and_focus);
    EXPECT_EQ(got.keep_focus, want.keep_focus);
    EXPECT_EQ(got.ask_sdl_grab, want.ask_sdl_grab);
    EXPECT_EQ(got.ask_x_grab, want.ask_x_grab);
    EXPECT_EQ(got.hold_on_black_window, want.hold_on_black_window);
    EXPECT_EQ(got.ask_focus_back, want.ask_focus_back);
    EXPECT_EQ(got.renew_inhibitor, want.renew_inhibitor);
    EXPECT_EQ(got.give_back, want.give_back);
    EXPECT_EQ(got.decide_again_at, want.decide_again_at);
}

INSTANTIATE_TEST_SUITE_P(ContainmentKeeper, Decisions, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A grab refused (a password prompt holds the keyboard) is asked for again
// every 250 ms, never sooner without an event, and never stops: here for a
// minute, far beyond any fixed number of retries.
TEST(ContainmentKeeper, ARefusedGrabIsAskedForEvery250msForAsLongAsItRuns) {
    ContainmentKeeper keeper;
    ContainmentFacts facts;
    facts.sdl_grab_asked = true;
    facts.x_grab = XGrab::refused;
    facts.other_client_grab = true;
    Clock::time_point now = t0;
    int asks = 0;
    // 60'000 / 50 gives 1200 decisions, 50 ms apart, from t0 to t0 + 59.95 s. No fact reports an
    // event, so the clock alone brings the asks: on steps 0, 5, 10 and so on to 1195, which makes
    // the 240 expected below.
    for (int step = 0; step < 60'000 / 50; ++step, now += 50ms) {
        const ContainmentActions a = keeper.decide(facts, now);
        if (a.ask_x_grab) ++asks;
        ASSERT_TRUE(a.decide_again_at) << "step " << step;
        // An upper bound only: between asks the time left may be shorter, as at step 1, 200 ms
        // before the next ask.
        EXPECT_LE(*a.decide_again_at - now, 250ms) << "step " << step;
        EXPECT_FALSE(a.ask_focus_back);
    }
    EXPECT_EQ(asks, 60'000 / 250);
    // Held at last: no more asks, no more wakes.
    facts.x_grab = XGrab::held;
    facts.other_client_grab = false;
    // The last ask fell at t0 + 59.75 s and `now` stands at t0 + 60 s, so one second on a retry
    // would be overdue; that none comes is due to the held grab and not to the clock.
    const ContainmentActions a = keeper.decide(facts, now + 1s);
    EXPECT_FALSE(a.ask_x_grab);
    EXPECT_FALSE(a.decide_again_at);
}

// The compositor that says again and again, at once, that the toy's own
// inhibitor is out of force has it renewed no more often than the steady
// rate, and the keeper wakes for the renewal that is due.
TEST(ContainmentKeeper, TheToysOwnInhibitorIsRenewedNoMoreOftenThanTheSteadyRate) {
    ContainmentKeeper keeper;
    ContainmentFacts facts;
    facts.sdl_grab_asked = true;
    facts.window_focused = true;
    facts.renew_inhibitor_allowed = true;
    facts.inhibitor_heard = true;
    facts.inhibitor_inactive = true;
    EXPECT_TRUE(keeper.decide(facts, t0).renew_inhibitor);
    const ContainmentActions soon = keeper.decide(facts, t0 + 10ms);
    EXPECT_FALSE(soon.renew_inhibitor);
    // Counted from the renewal at t0, not from this decision, which would give t0 + 260 ms.
    // Counting from each call would put the renewal off for as long as the compositor kept
    // reporting.
    EXPECT_EQ(soon.decide_again_at, t0 + 250ms);
    EXPECT_TRUE(keeper.decide(facts, t0 + 250ms).renew_inhibitor);
}

// An event (the grab that refused the toy may have ended) asks at once, and
// the steady rate goes on from that ask.
TEST(ContainmentKeeper, AnEventAsksAtOnceBetweenTheSteadyAsks) {
    ContainmentKeeper keeper;
    ContainmentFacts facts;
    facts.sdl_grab_asked = true;
    facts.x_grab = XGrab::refused;
    EXPECT_TRUE(keeper.decide(facts, t0).ask_x_grab);
    EXPECT_FALSE(keeper.decide(facts, t0 + 100ms).ask_x_grab);
    facts.focus_or_grab_moved = true;
    const ContainmentActions a = keeper.decide(facts, t0 + 120ms);
    EXPECT_TRUE(a.ask_x_grab);
    // 120 + 250 = 370: the event's ask starts the interval anew, in place of the ask that was due
    // at t0 + 250 ms.
    EXPECT_EQ(a.decide_again_at, t0 + 370ms);
}

TEST(ContainmentKeeper, TheHandBackGivesBackOnceAndThenDoesNothing) {
    ContainmentKeeper keeper;
    ContainmentFacts facts;
    facts.x_grab = XGrab::held;
    facts.hand_back_begun = true;
    EXPECT_TRUE(keeper.decide(facts, t0).give_back);
    // The grab is gone and an event has come, which without the hand-back would bring a new ask.
    // `hand_back_begun` stays set, so the empty result below rests on the keeper's memory of
    // having given back.
    facts.x_grab = XGrab::not_asked;
    facts.focus_or_grab_moved = true;
    const ContainmentActions a = keeper.decide(facts, t0 + 1s);
    EXPECT_EQ(a, ContainmentActions{});
}

}  // namespace
}  // namespace glyphpad::window
