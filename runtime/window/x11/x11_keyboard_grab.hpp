// The keyboard grab on X11, asked for by the toy itself: SDL grabs only when
// the window gains the focus, never looks at the X server's answer, and
// still believes it holds the grab after the server refused it.
//
// XGrabKeyboard on the toy's window sends every key to the toy wherever the
// focus is; it never moves the focus nor raises the window. The server
// refuses it while another client holds a grab (AlreadyGrabbed, or
// GrabFrozen), and never takes another client's grab away.
// Without Xlib at build time, and on other window systems, there is no such
// grab: available() is false.
#pragma once

union SDL_Event;
struct SDL_Window;

namespace glyphpad::window {

class X11KeyboardGrab {
public:
    // The X server's answer: the grab is the toy's; another client holds a
    // grab (AlreadyGrabbed, GrabFrozen); or refused for another reason (the
    // window is not viewable yet).
    enum class Answer { taken, another_client, refused };

    // Finds the window's X display and window, when it has them.
    explicit X11KeyboardGrab(SDL_Window* window);

    bool available() const { return display_ != nullptr; }
    // Asks for the grab.
    Answer grab();
    // Lets go of it.
    void release();

    // Whether an event SDL passed on from the X server (SDL_SYSWMEVENT) may
    // have moved the focus or a grab: the focus coming or going, also for a
    // grab that began or ended (modes NotifyGrab and NotifyUngrab), or the
    // window mapped.
    static bool focus_or_grab_moved(const SDL_Event& event);

private:
    void* display_ = nullptr;  // the X display, when there is one
    unsigned long window_ = 0;
};

}  // namespace glyphpad::window
