/*
 * Borrows the X display and window that SDL opened and talks to the X server over that same
 * connection. A null display_ stands for having neither: grab() then answers refused and release()
 * does nothing.
 */
#include "runtime/window/x11/x11_keyboard_grab.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#if GLYPHPAD_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace glyphpad::window {

#if GLYPHPAD_HAVE_X11

X11KeyboardGrab::X11KeyboardGrab(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo reads this version first and fails if it is not filled in.
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    display_ = info.info.x11.display;
    window_ = info.info.x11.window;
}

X11KeyboardGrab::Answer X11KeyboardGrab::grab() {
    if (display_ == nullptr) return Answer::refused;
    // As SDL grabs: the toy's own key events as they come, asynchronously.
    switch (XGrabKeyboard(static_cast<Display*>(display_), window_, True, GrabModeAsync, GrabModeAsync, CurrentTime)) {
        case GrabSuccess: return Answer::taken;
        case AlreadyGrabbed:
        case GrabFrozen: return Answer::another_client;
        default: return Answer::refused;
    }
}

void X11KeyboardGrab::release() {
    if (display_ == nullptr) return;
    XUngrabKeyboard(static_cast<Display*>(display_), CurrentTime);
    // XUngrabKeyboard has no reply and only queues the request; without the flush the keyboard
    // could stay grabbed until a later Xlib call. XGrabKeyboard waits for its answer, so grab()
    // needs none.
    XFlush(static_cast<Display*>(display_));
}

bool X11KeyboardGrab::focus_or_grab_moved(const SDL_Event& event) {
    // SDL leaves these events off by default, and msg.x11 may be read only once the subsystem is
    // known to be X11.
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const int type = event.syswm.msg->msg.x11.event.type;
    return type == FocusIn || type == FocusOut || type == MapNotify;
}

#else

X11KeyboardGrab::X11KeyboardGrab(SDL_Window*) {}
X11KeyboardGrab::Answer X11KeyboardGrab::grab() { return Answer::refused; }
void X11KeyboardGrab::release() {}
bool X11KeyboardGrab::focus_or_grab_moved(const SDL_Event&) { return false; }

#endif

}  // namespace glyphpad::window
