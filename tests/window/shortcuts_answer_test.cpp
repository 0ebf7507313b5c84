// What the toy does about GNOME's stored answer for its shortcuts
// inhibitor: renewals allowed only while it is Allow, a Deny cleared and then asked
// again, nothing asked again by the toy itself otherwise.
#include <gtest/gtest.h>

#include "runtime/window/wayland/shortcuts_answer.hpp"

namespace glyphpad::window {
namespace {

using Action = ShortcutsAnswerKeeper::Action;
using A = StoredAnswer;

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
        // Allow: the inhibitor may be made again at the steady rate.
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
        if (c.before != A::unknown) keeper.learnt(c.before);
        EXPECT_EQ(keeper.learnt(c.learnt), c.action);
        EXPECT_EQ(keeper.renewals_allowed(), c.renews);
        EXPECT_EQ(keeper.denied(), c.denied);
    }
}

TEST(ShortcutsAnswerKeeper, FromADenyUntilAnAllowTheToyDoesNotPlay) {
    ShortcutsAnswerKeeper keeper;
    keeper.learnt(A::none);
    EXPECT_FALSE(keeper.denied());
    EXPECT_EQ(keeper.learnt(A::deny), Action::clear_deny);
    // The store's Changed signal and the answer to the toy's own request
    // both say the Deny is gone: the toy asks again once.
    EXPECT_EQ(keeper.learnt(A::none), Action::ask_again);
    EXPECT_EQ(keeper.learnt(A::none), Action::nothing);
    EXPECT_TRUE(keeper.denied());
    EXPECT_FALSE(keeper.renewals_allowed());
    EXPECT_EQ(keeper.learnt(A::allow), Action::nothing);
    EXPECT_FALSE(keeper.denied());
    EXPECT_TRUE(keeper.renewals_allowed());
    // A Deny stops the renewals at once.
    keeper.learnt(A::deny);
    EXPECT_FALSE(keeper.renewals_allowed());
}

}  // namespace
}  // namespace glyphpad::window
