// The X server's own actions in one keyboard's XKB keymap: switching the
// virtual terminal (SwitchScreen), ending the server (Terminate) and the
// server's private ones (among them the keys that break every grab). Each
// keyboard device has a keymap of its own, and a device the server adds
// gets the server's default keymap, with all of them.
#pragma once

#include <X11/Xlib.h>

namespace glyphpad::session {

// What became of the server's keys on one keyboard.
enum class KeysOff {
    off,     // its keymap holds none of the server's actions (now, or already)
    gone,    // the device is no longer there
    failed,  // its keymap could not be read, or still holds them after the change
};

// Makes each of the server's own actions in `device`'s keymap NoAction, in
// its symbol interpretations and on its keys, and reads the keymap back to
// check that none is left. Leaves a keymap that holds none alone. Needs the
// X errors trapped (XErrorTrap).
KeysOff turn_server_keys_off(Display* display, int device);

// While one lives, X errors pass instead of ending the program: a device
// can vanish between any two requests about it, and every change is checked
// by reading the keymap back. Its end waits until the server has answered
// every request made meanwhile, so that no error comes after it.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
};

}  // namespace glyphpad::session
