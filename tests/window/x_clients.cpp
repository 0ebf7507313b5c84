#include "tests/window/x_clients.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace glyphpad::testing::window {

namespace {

GrabResult result_of(int grab_status) {
    if (grab_status == GrabSuccess) return GrabResult::success;
    if (grab_status == AlreadyGrabbed) return GrabResult::already_grabbed;
    return GrabResult::other;
}

}  // namespace

GrabResult grab_keyboard(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) return GrabResult::no_display;
    const int status = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync,
                                     CurrentTime);
    if (status == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
    XCloseDisplay(display);
    return result_of(status);
}

GrabResult grab_pointer(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) return GrabResult::no_display;
    const int status = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
    if (status == GrabSuccess) XUngrabPointer(display, CurrentTime);
    XCloseDisplay(display);
    return result_of(status);
}

bool caps_lock_on(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) return false;
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    XCloseDisplay(display);
    return (state.locked_mods & LockMask) != 0;
}

int send_close_requests(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) return 0;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    for (unsigned i = 0; i < count; ++i) {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = children[i];
        close.xclient.message_type = protocols;
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(delete_window);
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, children[i], False, NoEventMask, &close);
    }
    if (children != nullptr) XFree(children);
    XSync(display, False);
    XCloseDisplay(display);
    return static_cast<int>(count);
}

}  // namespace glyphpad::testing::window
