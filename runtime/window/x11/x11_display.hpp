// What only the X11 window system lets the toy do, through Xlib on the
// display SDL opened: notice a lost display connection, put Caps Lock and
// Num Lock back as they were at the start, and have the X server show a
// window as black by itself. Without Xlib at build time (and on
// Wayland, where no client may set the lock state) these do nothing.
#pragma once

struct SDL_Window;

namespace glyphpad::window {

// `lost` runs when the connection to the X server is gone (the server ended
// or the display was closed) on the thread that noticed it. It must not
// return: Xlib would end the process with status 1. A request the server
// refuses is ignored from then on, rather than end the toy.
void when_x11_display_lost(void (*lost)());

// Makes an X11 window that is not shown yet a black backdrop: its
// background is black, which the X server paints wherever the window shows
// without a frame from the toy, and it takes no input and no focus events;
// the pointer's clicks there stop at it, passed on to no window beneath.
// SDL then never hears of the pointer crossing it or of its getting the
// focus, which would make SDL let go of its grabs: they are the client's,
// one keyboard and one pointer grab for all of its windows. (SDL still
// learns that it is mapped.) Whether it could: false for a window of
// another window system.
bool make_black_backdrop(SDL_Window* window);

// The Caps Lock and Num Lock states of the window's X display.
class LockKeys {
public:
    // Reads the states now (nothing on other window systems).
    void save(SDL_Window* window);
    // Sets them back to what save read.
    void restore();

private:
    void* display_ = nullptr;  // the X display, when there is one
    unsigned mask_ = 0;        // the lock modifiers looked at
    unsigned saved_ = 0;
};

}  // namespace glyphpad::window
