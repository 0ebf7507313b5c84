// What the Wayland compositor offers that the toy's containment rests on,
// asked before SDL starts: a seat (without one there is no keyboard, and
// SDL's Wayland driver crashes in SDL_Init, as under weston's headless
// backend) and the keyboard-shortcuts-inhibit protocol (without it, as in
// weston, the compositor's own shortcuts act over the toy), and whether it is
// GNOME Shell, whose stored answer for that protocol the toy follows.
#pragma once

#include <optional>
#include <string>

namespace glyphpad::window {

struct WaylandCompositorFacts {
    bool seat = false;
    bool shortcuts_inhibit = false;
    // GNOME Shell, as the compositor shows itself: it offers mutter's own
    // gtk_shell1 (which sway, weston, KWin and cage do not), and its process
    // is named gnome-shell (not another compositor built on mutter, which
    // has no GNOME dialog and no answer stored for it). Taken from the
    // compositor, never from the environment, which a child's session may
    // lack or a parent's may carry over.
    bool gnome_shell = false;
};

// The facts of the compositor WAYLAND_DISPLAY names; nothing when it is
// not set or cannot be reached within a second (SDL then goes on as it
// would).
std::optional<WaylandCompositorFacts> probe_wayland_compositor();

// Why the toy cannot start on such a compositor; nothing when it can.
std::optional<std::string> why_no_toy(const WaylandCompositorFacts& facts);
// What the toy cannot hold there, for standard error; nothing when it
// holds the compositor's shortcuts.
std::optional<std::string> what_is_not_held(const WaylandCompositorFacts& facts);

}  // namespace glyphpad::window
