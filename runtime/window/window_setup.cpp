#include "runtime/window/window_setup.hpp"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace glyphpad::window {

namespace {

// Without a session bus (over ssh, in a bare X session) SDL's first D-Bus
// call would make libdbus autolaunch a dbus-daemon, which outlives the toy.
// An address libdbus refuses keeps it from doing so; a session bus that is
// there, named or at its standard place, is still used.
void keep_dbus_from_autolaunching() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
    if (const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR")) {
        struct stat bus;
        if (::stat((std::string(runtime_dir) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode)) return;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// A hint that no environment variable overrides.
void hold_hint(const char* name, const char* value) { SDL_SetHintWithPriority(name, value, SDL_HINT_OVERRIDE); }

// The toy's own choice of X11 where there is a Wayland compositor too.
bool x11_asked() {
    const char* system = std::getenv("GLYPHPAD_WINDOW_SYSTEM");
    return system != nullptr && std::string_view(system) == "x11";
}

}  // namespace

void set_window_hints() {
    ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", window_class, 1);
    ::setenv("SDL_VIDEO_X11_WMCLASS", window_class, 1);
    keep_dbus_from_autolaunching();
    // Through XWayland a compositor honours the toy's keyboard grab only
    // where it was told to (sway never does); its own Wayland clients may
    // inhibit its shortcuts. Without a compositor SDL goes on to X11. An
    // inherited SDL_VIDEODRIVER (often left behind for games) does not send
    // the toy through XWayland: only the toy's own GLYPHPAD_WINDOW_SYSTEM=x11
    // does.
    // Only a window system the toy can be seen on: with a display named that
    // cannot be opened SDL would otherwise go on to its offscreen driver, and
    // the toy would play unseen while the child types into the desktop.
    hold_hint(SDL_HINT_VIDEODRIVER, std::getenv("WAYLAND_DISPLAY") != nullptr && !x11_asked() ? "wayland,x11" : "x11");
    hold_hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    hold_hint(SDL_HINT_ALLOW_ALT_TAB_WHILE_GRABBED, "0");
    hold_hint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    hold_hint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    // SDL_QUIT then means only that the window system is gone: a Wayland
    // compositor lost. A window manager's close request closes nothing.
    hold_hint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
}

bool driver_shows_a_window() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

bool on_wayland() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "wayland") == 0;
}

void set_driver_hints() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "wayland") == 0) {
        // Wayland has no framebuffer of the window system's own: SDL shows
        // the toy's pixels through a renderer's texture (EGL; Mesa's
        // software driver where there is no GPU), the first accelerated
        // one, whatever render driver the environment names.
        hold_hint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
        hold_hint(SDL_HINT_RENDER_DRIVER, "");
    } else {
        // The toy paints its own pixels: the window system's own framebuffer
        // (X11's shared memory images) shows them. Otherwise SDL would first
        // make an OpenGL context only to see whether it is accelerated, with
        // the threads and memory of a GL driver.
        hold_hint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
}

bool cover_other_displays() {
    const char* one_window = std::getenv("GLYPHPAD_ONE_WINDOW");
    return one_window == nullptr || std::string_view(one_window) != "1";
}

int display_with_pointer() {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    const SDL_Point pointer{x, y};
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_PointInRect(&pointer, &bounds)) return i;
    }
    return 0;
}

SDL_Window* open_fullscreen_window(const char* title, int display) {
    SDL_Rect bounds{0, 0, 640, 400};
    SDL_GetDisplayBounds(display, &bounds);
    return SDL_CreateWindow(title, bounds.x, bounds.y, bounds.w, bounds.h,
                            SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI);
}

}  // namespace glyphpad::window
