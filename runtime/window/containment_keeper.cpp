#include "runtime/window/containment_keeper.hpp"

#include <algorithm>

namespace glyphpad::window {

ContainmentActions ContainmentKeeper::decide(const ContainmentFacts& facts, Clock::time_point now) {
    ContainmentActions actions;
    if (facts.hand_back_begun) {
        // Given back once; nothing is asked for after that.
        actions.give_back = !given_back_;
        given_back_ = true;
        return actions;
    }
    const bool moved = facts.focus_or_grab_moved;
    const auto decide_again = [&](Clock::time_point at) {
        actions.decide_again_at = actions.decide_again_at ? std::min(*actions.decide_again_at, at) : at;
    };

    // A window just made is raised and given the focus, before its grab is
    // asked for: SDL grabs only a focused window.
    actions.raise_and_focus = facts.window_made;

    // SDL grabs only the window that has the focus, and again by itself
    // whenever it gets the focus back; asked again then all the same, as SDL
    // never looks at the X server's answer.
    actions.ask_sdl_grab = !facts.sdl_grab_asked || facts.window_made || (moved && facts.window_focused);

    // The focus SDL gave a black window it just made goes back; never a
    // focus another client has.
    actions.keep_focus = facts.black_windows_made_while_focused;

    // A black window of the toy's with the focus (a Wayland compositor's
    // choice): it holds the keyboard meanwhile, and the toy's window asks for
    // the focus back. Never while another client holds a grab: that client is
    // waited for.
    if (facts.black_window_focused && moved && !facts.other_client_grab) {
        actions.hold_on_black_window = true;
        actions.ask_focus_back = true;
    }

    // The toy's own X grab: at once when it was lost, and after every event
    // that may have moved the focus or a grab (the grab that refused it may
    // have ended; the X server drops the toy's own when its window is
    // unmapped, and asking again for a grab the toy holds changes nothing);
    // else at the steady rate, for as long as it is not held. A refusal takes
    // nothing from the client that holds a grab.
    if (facts.x_grab != XGrab::unavailable) {
        const bool held = facts.x_grab == XGrab::held;
        const bool due = !held && (!last_x_ask_ || now >= *last_x_ask_ + ask_every);
        if (due || moved || facts.x_grab == XGrab::not_asked) {
            actions.ask_x_grab = true;
            last_x_ask_ = now;
        }
        if (!held) decide_again(*last_x_ask_ + ask_every);
    }

    // The inhibitor renewed, where that asks the user nothing, while the
    // window has the focus: the toy's own once the compositor said it is out
    // of force, SDL's at the same steady rate (it cannot say); never more
    // often than that, should the compositor say so again at once. And once
    // when it is wanted anew.
    if (facts.inhibitor_wanted_anew) actions.renew_inhibitor = true;
    if (facts.renew_inhibitor_allowed && facts.window_focused && (!facts.inhibitor_heard || facts.inhibitor_inactive)) {
        if (!last_renewal_ || now >= *last_renewal_ + ask_every) {
            actions.renew_inhibitor = true;
            last_renewal_ = now;
        }
        // The toy's own says when it is out of force again.
        if (!facts.inhibitor_heard || !actions.renew_inhibitor) decide_again(*last_renewal_ + ask_every);
    }
    return actions;
}

}  // namespace glyphpad::window
