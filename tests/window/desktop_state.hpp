// What a window manager's shortcuts change, as another X client sees it:
// the workspaces, the active window, the stacking, each managed window's
// state, place and workspace, the menus and popups it maps, whether it holds
// the keyboard. Two states that differ mean that some shortcut acted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/window/x_session.hpp"

namespace glyphpad::testing::window {

struct ManagedWindow {
    unsigned long window = 0;
    bool viewable = false;
    long workspace = -1;
    std::vector<std::string> states;  // _NET_WM_STATE's atoms, sorted
    Area place{};               // on the screen
    friend bool operator==(const ManagedWindow&, const ManagedWindow&) = default;
};

struct DesktopState {
    long workspaces = -1;
    long current_workspace = -1;
    long showing_desktop = 0;
    unsigned long active = 0;
    std::vector<unsigned long> stacking;   // bottom to top
    std::vector<ManagedWindow> windows;    // as _NET_CLIENT_LIST names them
    int popups = 0;                        // viewable override-redirect windows
    bool keyboard_held = false;            // another client's grab refused
    friend bool operator==(const DesktopState&, const DesktopState&) = default;
};

// The state now; `with_keyboard` also tries a keyboard grab (and lets go at
// once) to see whether someone holds it.
std::optional<DesktopState> read_desktop_state(const std::string& display, bool with_keyboard);
// What differs between two states, for failure messages.
std::string describe_difference(const DesktopState& before, const DesktopState& after);

// Asks the window manager, as a pager would (EWMH client messages), to put
// back what shortcuts change: the workspaces, showing the desktop, each
// window's workspace, state and place, and `active` activated last.
void ask_to_restore(const std::string& display, const DesktopState& state, const std::vector<ManagedWindow>& places,
                    unsigned long active);

// Asks the window manager to maximise `window`. A window that KWin has tiled
// takes a new place only when maximised and put back first.
void ask_to_maximize(const std::string& display, unsigned long window);

// A round trip through the window manager: asks it for a new window's frame
// extents (or, where it does not offer that, for the time of its WM_S0
// selection) and waits until it has answered, so that it has handled every
// event sent before. Whether it answered within the time.
bool window_manager_answers(const std::string& display);

}  // namespace glyphpad::testing::window
