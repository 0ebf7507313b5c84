// The toy's window: SDL's hints and the fullscreen window on the display that
// has the pointer. Shared with the benchmark's minimal window program, so
// that both open the very same window.
#pragma once

struct SDL_Window;

namespace glyphpad::window {

// The toy's name to the window system: its Wayland app id and its X11 class,
// as the desktop entry's StartupWMClass says.
inline constexpr const char* window_class = "glyphpad-window";

// Before SDL_Init and before any thread starts (it sets environment
// variables): the window's app id and class; no D-Bus daemon is
// autolaunched; SDL's Wayland driver first where there is a Wayland
// compositor, whatever SDL_VIDEODRIVER says (X11 there only when
// GLYPHPAD_WINDOW_SYSTEM is x11), and X11 elsewhere; SDL installs no
// signal handlers (signals stay the process guard's), neither minimises the
// window on focus loss nor lets Alt+Tab through while it holds the grab,
// and a window closed is never a request to quit; the screen saver stays
// off. Those set with the highest priority, so that an
// inherited environment variable cannot undo them.
void set_window_hints();

// After SDL_Init: whether SDL's video driver is one whose windows are seen
// (x11 or wayland, not offscreen or dummy).
bool driver_shows_a_window();
// Whether SDL took its Wayland driver.
bool on_wayland();

// After SDL_Init, before the first window surface: how the window's pixels
// reach the screen, which depends on the video driver SDL chose.
void set_driver_hints();

// The display the pointer is on (0 where SDL cannot tell).
int display_with_pointer();

// Whether the toy covers each display but its own with a black window.
// Not when GLYPHPAD_ONE_WINDOW is 1, as glyphpad-session sets it under cage:
// a kiosk compositor puts every window over its whole layout, newest on
// top, so a second window would hide the toy.
bool cover_other_displays();

// Desktop fullscreen (no mode switch: a crash leaves the display's mode
// alone) on `display`. The window is created at that display's size, so
// that it fills the display also where no window manager honours the
// fullscreen request (Xvfb). nullptr on failure (SDL_GetError).
SDL_Window* open_fullscreen_window(const char* title, int display);

}  // namespace glyphpad::window
