#include "tests/session/master_keyboard_keys.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace glyphpad::testing {

namespace {

int ignore_lost_connection(Display*) { return 0; }

// Where the chord ends the server, the test goes on to say so instead of
// ending in Xlib's exit.
void mark_lost(Display*, void* lost) { *static_cast<bool*>(lost) = true; }

}  // namespace

bool ctrl_alt_backspace_through_master(const std::string& display_name, int pointer) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return false;
    bool lost = false;
    XSetIOErrorExitHandler(display, mark_lost, &lost);
    const XIOErrorHandler previous = XSetIOErrorHandler(ignore_lost_connection);
    int major = 2, minor = 0;
    bool sent = XIQueryVersion(display, &major, &minor) == Success && XISetClientPointer(display, None, pointer) == Success;
    const KeySym chord[] = {XK_Control_L, XK_Alt_L, XK_BackSpace};
    for (KeySym key : chord) sent = sent && XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, 0);
    for (int i = 2; i >= 0; --i)
        sent = sent && XTestFakeKeyEvent(display, XKeysymToKeycode(display, chord[i]), False, 0);
    XSync(display, False);
    XSetIOErrorHandler(previous);
    if (!lost) XCloseDisplay(display);  // a lost connection's display is left as it is
    return sent;
}

}  // namespace glyphpad::testing
