// What the toy does about GNOME's stored answer for its shortcuts
// inhibitor: renewals only while it is Allow, a Deny cleared and then asked
// again, nothing asked again by the toy itself otherwise.
#include <gtest/gtest.h>

#include "runtime/window/shortcuts_answer.hpp"

namespace glyphpad::window {
namespace {

using namespace std::chrono_literals;
using Action = ShortcutsAnswerKeeper::Action;
using A = StoredAnswer;

const ShortcutsAnswerKeeper::Clock::time_point t0{std::chrono::seconds(1000)};

struct Case {
    A before;
    A learnt;
    Action action;
    bool renews;
    bool denied;
};

TEST(ShortcutsAnswerKeeper, EachAnswerAfterEachOther) {
    const Case cases[] = {
        // A Deny is cleared, wherever it comes from; once it is gone the
        // toy asks again (GNOME shows its dialog), and from the Deny until
        // an Allow the toy does not play.
        {A::unknown, A::deny, Action::clear_deny, false, true},
        {A::none, A::deny, Action::clear_deny, false, true},
        {A::allow, A::deny, Action::clear_deny, false, true},
        {A::deny, A::none, Action::ask_again, false, true},
        // Allow: the inhibitor is made again at the steady rate.
        {A::unknown, A::allow, Action::nothing, true, false},
        {A::none, A::allow, Action::nothing, true, false},
        {A::deny, A::allow, Action::nothing, true, false},
        // No answer: nothing is asked again by the toy itself, since each
        // request would show the dialog again.
        {A::unknown, A::none, Action::nothing, false, false},
        {A::allow, A::none, Action::nothing, false, false},
        {A::none, A::none, Action::nothing, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(describe(c.before)) + " then " + describe(c.learnt));
        ShortcutsAnswerKeeper keeper;
        if (c.before != A::unknown) keeper.learnt(c.before, t0 - 10s);
        EXPECT_EQ(keeper.learnt(c.learnt, t0), c.action);
        EXPECT_EQ(keeper.next_renewal().has_value(), c.renews);
        EXPECT_EQ(keeper.denied(), c.denied);
    }
}

TEST(ShortcutsAnswerKeeper, FromADenyUntilAnAllowTheToyDoesNotPlay) {
    ShortcutsAnswerKeeper keeper;
    keeper.learnt(A::none, t0);
    EXPECT_FALSE(keeper.denied());
    EXPECT_EQ(keeper.learnt(A::deny, t0), Action::clear_deny);
    // The store's Changed signal and the answer to the toy's own request
    // both say the Deny is gone: the toy asks again once.
    EXPECT_EQ(keeper.learnt(A::none, t0 + 10ms), Action::ask_again);
    EXPECT_EQ(keeper.learnt(A::none, t0 + 20ms), Action::nothing);
    EXPECT_TRUE(keeper.denied());
    EXPECT_FALSE(keeper.next_renewal());
    EXPECT_EQ(keeper.learnt(A::allow, t0 + 5s), Action::nothing);
    EXPECT_FALSE(keeper.denied());
    EXPECT_EQ(*keeper.next_renewal(), t0 + 5s + 250ms);
}

TEST(ShortcutsAnswerKeeper, AllowRenewsEveryQuarterSecondAndNeverSooner) {
    ShortcutsAnswerKeeper keeper;
    keeper.learnt(A::allow, t0);
    EXPECT_FALSE(keeper.renewal_due(t0 + 249ms));
    auto now = t0;
    for (int i = 0; i < 8; ++i) {
        const auto next = *keeper.next_renewal();
        EXPECT_EQ(next - now, 250ms);
        EXPECT_TRUE(keeper.renewal_due(next));
        now = next;
        keeper.renewed(now);
    }
    // A second Allow (the store's Changed signal after the toy's own
    // request) keeps the rate.
    keeper.learnt(A::allow, now + 100ms);
    EXPECT_EQ(*keeper.next_renewal(), now + 250ms);
    // A Deny stops the renewals at once.
    keeper.learnt(A::deny, now + 100ms);
    EXPECT_FALSE(keeper.renewal_due(now + 10s));
}

}  // namespace
}  // namespace glyphpad::window
