#include "runtime/window/x11/x11_display.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#if GLYPHPAD_HAVE_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#endif

namespace glyphpad::window {

#if GLYPHPAD_HAVE_X11

namespace {

void (*lost_handler)() = nullptr;

int on_io_error(Display*) {
    lost_handler();
    return 0;  // not reached
}

// A request the X server refused (a window of the toy's already destroyed,
// a focus change that came too late) changes nothing the toy relies on:
// Xlib's own handler would end the process with status 1, and the child
// would be left at the desktop.
int on_protocol_error(Display*, XErrorEvent*) { return 0; }

Display* x11_display_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

}  // namespace

void when_x11_display_lost(void (*lost)()) {
    lost_handler = lost;
    XSetIOErrorHandler(on_io_error);
    XSetErrorHandler(on_protocol_error);
}

bool make_black_backdrop(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    XSetWindowBackground(display, info.info.x11.window, BlackPixel(display, DefaultScreen(display)));
    // SDL waits for the MapNotify when it shows the window.
    XSelectInput(display, info.info.x11.window, StructureNotifyMask);
    // A click no client takes goes on to the window beneath, here the root,
    // where a window manager opens its menu (openbox's ends with Exit). The
    // pointer's events stop at the black window instead, taken by no one.
    XSetWindowAttributes attributes{};
    attributes.do_not_propagate_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ButtonMotionMask;
    XChangeWindowAttributes(display, info.info.x11.window, CWDontPropagate, &attributes);
    XFlush(display);
    return true;
}

void LockKeys::save(SDL_Window* window) {
    Display* display = x11_display_of(window);
    if (display == nullptr) return;
    XkbStateRec state;
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return;
    display_ = display;
    mask_ = LockMask | XkbKeysymToModifiers(display, XK_Num_Lock);
    saved_ = state.locked_mods & mask_;
}

void LockKeys::restore() {
    if (display_ == nullptr) return;
    auto* display = static_cast<Display*>(display_);
    XkbLockModifiers(display, XkbUseCoreKbd, mask_, saved_);
    XSync(display, False);
}

#else

void when_x11_display_lost(void (*)()) {}
bool make_black_backdrop(SDL_Window*) { return false; }
void LockKeys::save(SDL_Window*) {}
void LockKeys::restore() {}

#endif

}  // namespace glyphpad::window
