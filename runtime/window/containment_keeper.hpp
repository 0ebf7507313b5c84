// Whether the window toy must hold the keyboard, and what to do about it: one
// decision, from named facts, that the window host carries out in one place.
//
// The keyboard is held through SDL's grab of the toy's window (on Wayland:
// the compositor's shortcuts inhibitor for it), and on X11 also through the
// toy's own XGrabKeyboard, whose answer SDL never looks at and which it lets
// go of whenever the window loses the focus (a popup took it).
//
// The keeper never gives up: while the toy's own X grab is not held, it is
// asked for again every 250 ms for as long as the toy runs, besides at once
// after every event that may have moved the focus or a grab (then also when
// it is held: the X server drops it when the window is unmapped). Asking takes
// nothing from anyone: the X server refuses the grab while another client
// holds one (a password prompt, a screen locker, a window manager's
// shortcut held down), so that client is waited for, never fought. The
// keeper never takes the focus from another client's window and raises only
// a window the toy has just made (without a window manager nobody else
// would); the focus it asks back is its own, from a black window of the
// toy's that a Wayland compositor (or SDL, making it) focused.
//
// Every raise and every focus the toy asks for, and every inhibitor it asks
// for anew, is one of these decisions, carried out in the same one place as
// the grabs.
//
// On Wayland a client can hold nothing while it lacks the focus: there the
// inhibitor is asked for with the window and comes into force whenever the
// compositor gives the window the focus.
#pragma once

#include <chrono>
#include <optional>

namespace glyphpad::window {

// The toy's own X grab: not there (another window system), not asked since
// it was last lost, held, or refused (by the X server: another client holds
// a grab, or the window is not viewable yet).
enum class XGrab { unavailable, not_asked, held, refused };

struct ContainmentFacts {
    bool window_focused = false;        // the toy's window has the keyboard focus
    bool black_window_focused = false;  // one of the toy's black windows has it
    bool sdl_grab_asked = false;        // SDL's grab is asked for the toy's window
    XGrab x_grab = XGrab::unavailable;  // the toy's own X grab, as last answered
    bool other_client_grab = false;     // the last refusal said another client holds a grab
    bool focus_or_grab_moved = false;   // an event since the last decision may have moved either
    bool hand_back_begun = false;       // the toy is ending: everything goes back
    // The Wayland inhibitor may be asked for again and again without asking
    // the user each time (a desktop that remembers the user's answer):
    // GNOME Shell while its stored answer is Allow.
    bool renew_inhibitor_allowed = false;
    // The inhibitor is the toy's own, which hears the compositor say when it
    // is no longer in force (GNOME's Super+Escape): then it is renewed only
    // after that. SDL's hears nothing: it is renewed at the steady rate.
    bool inhibitor_heard = false;
    bool inhibitor_inactive = false;  // the toy's own inhibitor is said to be out of force
    // Once each, for the decision right after the host's own change:
    // the toy's window was just made (at the start, or anew for GNOME's
    // dialog), and nobody has raised it or given it the focus yet (without
    // a window manager nobody would);
    bool window_made = false;
    // black windows were just made again while the toy's window had the
    // focus, and SDL may have given one of them the focus (no window
    // manager);
    bool black_windows_made_while_focused = false;
    // the inhibitor is wanted anew for the window there is (GNOME's Deny is
    // gone, and no new window could be made to ask in).
    bool inhibitor_wanted_anew = false;

    bool operator==(const ContainmentFacts&) const = default;
};

struct ContainmentActions {
    bool raise_and_focus = false;      // the toy's window raised and given the focus: a window just made
    bool ask_sdl_grab = false;         // SDL's keyboard (and pointer) grab for the toy's window
    bool ask_x_grab = false;           // the toy's own X grab
    bool hold_on_black_window = false;  // SDL's grab for the focused black window, meanwhile
    bool ask_focus_back = false;       // the toy's window asks the focus back from its black window
    bool keep_focus = false;           // the focus SDL gave a new black window goes back to the toy's
    bool renew_inhibitor = false;      // the Wayland inhibitor asked for anew
    bool give_back = false;            // every grab and the inhibitor given back
    // When to decide again if no event comes first.
    std::optional<std::chrono::steady_clock::time_point> decide_again_at;

    bool operator==(const ContainmentActions&) const = default;
};

class ContainmentKeeper {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds ask_every{250};

    // What to do now. It remembers only when it last asked for the X grab
    // and renewed the inhibitor, and whether it has given everything back.
    ContainmentActions decide(const ContainmentFacts& facts, Clock::time_point now);

private:
    std::optional<Clock::time_point> last_x_ask_;
    std::optional<Clock::time_point> last_renewal_;
    bool given_back_ = false;
};

}  // namespace glyphpad::window
