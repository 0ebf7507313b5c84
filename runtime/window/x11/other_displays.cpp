#include "runtime/window/x11/other_displays.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/process/write_all.hpp"

#include "runtime/window/x11/x11_display.hpp"

namespace glyphpad::window {

namespace {

bool on_x11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

// Black through a renderer of the window's own, where the window system
// does not paint it by itself: cleared on the GPU (or Mesa's software
// driver), with no copy of the display's pixels in the toy's memory as a
// window surface would keep. Whether it could.
bool paint_black(SDL_Window* window) {
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr) return false;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    return true;
}

// Said on standard error: the display still shows the desktop.
void say_not_covered(int display, const char* what) {
    const char* error = SDL_GetError();
    write_all(STDERR_FILENO, "glyphpad-window: display " + std::to_string(display + 1) +
                                 " still shows the desktop: " + what + " (" +
                                 (error != nullptr && *error != '\0' ? error : "no reason given") + ")\n");
}

bool black_windows_fail = false;

SDL_Window* make_window(const SDL_Rect& bounds, std::uint32_t flags) {
    if (black_windows_fail) {
        SDL_SetError("refused by the test build");
        return nullptr;
    }
    return SDL_CreateWindow("GlyphPad", bounds.x, bounds.y, bounds.w, bounds.h, flags);
}

}  // namespace

void fail_black_windows_for_tests() { black_windows_fail = true; }

void OtherDisplays::cover(int main_display) {
    close();
    // An override-redirect window goes exactly where it is put and is never
    // given the focus by a window manager; a Wayland client can place a
    // window on an output only by making it fullscreen there.
    const bool x11 = on_x11();
    const std::uint32_t flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR |
                                (x11 ? SDL_WINDOW_TOOLTIP | SDL_WINDOW_HIDDEN : SDL_WINDOW_FULLSCREEN_DESKTOP);
    for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display) {
        if (display == main_display) continue;
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(display, &bounds) != 0) {
            say_not_covered(display, "its place is not known");
            continue;
        }
        SDL_Window* window = make_window(bounds, flags);
        if (window == nullptr) {
            say_not_covered(display, "no black window could be made there");
            continue;
        }
        if (x11 && make_black_backdrop(window))
            SDL_ShowWindow(window);
        else if (!paint_black(window))
            say_not_covered(display, "its black window could not be drawn");
        windows_.push_back(window);
    }
}

bool OtherDisplays::owns(std::uint32_t window_id) const {
    return std::any_of(windows_.begin(), windows_.end(),
                       [window_id](SDL_Window* window) { return SDL_GetWindowID(window) == window_id; });
}

SDL_Window* OtherDisplays::focused() const {
    for (SDL_Window* window : windows_)
        if ((SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0) return window;
    return nullptr;
}

void OtherDisplays::on_window_event(const SDL_WindowEvent& event) {
    SDL_Window* window = SDL_GetWindowFromID(event.windowID);
    switch (event.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (!on_x11()) paint_black(window);  // the X server paints its own background
            break;
        default: break;
    }
}

void OtherDisplays::close() {
    for (SDL_Window* window : windows_) {
        if (SDL_Renderer* renderer = SDL_GetRenderer(window)) SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
    }
    windows_.clear();
}

}  // namespace glyphpad::window
