// The window host's side of GNOME's answer for the shortcuts inhibitor (see
// gnome_answer.hpp), on the SDL thread: what the answer calls for is done to
// the window, and what it calls for of the grabs (the inhibitor asked for
// again, the new window raised and focused) goes through the keeper.
#include <unistd.h>

#include <string>

#include "runtime/process/write_all.hpp"
#include "runtime/window/window_host.hpp"
#include "runtime/window/window_setup.hpp"

namespace glyphpad::window {

void WindowHost::follow_shortcuts_answer() {
    if (!gnome_answer_ || handing_back_) return;
    for (const GnomeAnswer::Step& step : gnome_answer_->follow()) {
        if (step.ask_again) ask_again_in_a_new_window();
        if (step.deny_lifted) repaint_all();
        if (step.deny_began) paint_black();
        // The keeper renews the inhibitor while the answer is Allow.
        if (step.answer_changed) keep_containment(false);
    }
}

// SDL destroys the window's shortcuts inhibitor when its keyboard grab goes
// and makes a new one when it comes back (only while the window has the
// focus: SDL grabs nothing for a window without it).
void WindowHost::ask_for_inhibitor_again() {
    if (handing_back_) return;
    if (own_inhibitor_) {
        own_inhibitor_->make(window_);
        return;
    }
    SDL_SetWindowKeyboardGrab(window_, SDL_FALSE);
    SDL_SetWindowKeyboardGrab(window_, SDL_TRUE);
}

// mutter keeps the dialog's last answer with the window's surface and gives
// it, without asking, to every later inhibitor of that surface: only a new
// window gets GNOME's dialog again. The new window is made, and painted,
// before the old one goes. Until GNOME shows its dialog for the new window
// GNOME's shortcuts act: nothing holds them while the compositor maps the
// window and the shell builds its dialog.
void WindowHost::ask_again_in_a_new_window() {
    if (handing_back_) return;
    SDL_Window* old = window_;
    SDL_Window* fresh = open_fullscreen_window("GlyphPad", SDL_GetWindowDisplayIndex(old));
    if (fresh == nullptr) {
        write_all(STDERR_FILENO, std::string("glyphpad-window: no new window to ask GNOME again in: ") + SDL_GetError() + "\n");
        inhibitor_wanted_anew_ = true;
        keep_containment(false);
        return;
    }
    window_ = fresh;
    // The keeper raises it, gives it the focus and asks for SDL's grab (the
    // inhibitor) for it.
    window_made_ = true;
    keep_containment(true);
    if (!attach_surface()) end_without_surface();
    repaint_all();
    SDL_DestroyWindow(old);
}

void WindowHost::paint_black() {
    SDL_Surface* window_surface = SDL_GetWindowSurface(window_);
    if (window_surface == nullptr) return;
    SDL_FillRect(window_surface, nullptr, SDL_MapRGB(window_surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window_);
}

}  // namespace glyphpad::window
