// The displays beside the toy's own show black, so that a second monitor
// shows no desktop to click or read: one borderless black window of the toy
// on each, as large as the display.
//
// They never take the focus or the grab: SDL holds its grab for whichever of
// its windows has the focus, so a black window with the focus would leave
// the keyboard free. On X11 they are override-redirect windows (SDL's
// tooltip windows), which no window manager focuses, whose black is the X
// server's own window background, and which take the pointer's clicks
// without passing them on to the desktop beneath (its root menu); on
// Wayland they are fullscreen on their outputs, cleared black by a renderer
// of their own once and again when shown anew, and a click there is the
// toy's, ignored. Should one get the focus all the same (a Wayland
// compositor's choice), the window host's keeper holds the grab there until
// the toy's window has the focus again.
//
// A display where no black window could be made says so on standard error:
// it still shows the desktop.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

namespace glyphpad::window {

// For the toy's test build alone: no black window can be made from then on,
// so that a test sees what the toy says then. Before any window is made.
void fail_black_windows_for_tests();

class OtherDisplays {
public:
    OtherDisplays() = default;
    OtherDisplays(const OtherDisplays&) = delete;
    OtherDisplays& operator=(const OtherDisplays&) = delete;
    ~OtherDisplays() { close(); }

    // A black window on every display but `main_display`, closing the ones
    // there were (after a display came or went). A display where no window
    // could be opened is left as it is. Where no window manager runs, SDL
    // gives each window it shows the focus (X11): the toy's own window is
    // shown after them, or given the focus again.
    void cover(int main_display);
    // The black window that has the keyboard focus, if any.
    SDL_Window* focused() const;
    // Whether the event is of one of the black windows.
    bool owns(std::uint32_t window_id) const;
    // The black windows' events: black again after an exposure or a resize.
    void on_window_event(const SDL_WindowEvent& event);
    void close();

private:
    std::vector<SDL_Window*> windows_;
};

}  // namespace glyphpad::window
