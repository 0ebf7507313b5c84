// The window host's side of GNOME's answer for the shortcuts inhibitor (see
// shortcuts_answer.hpp), on the SDL thread: the answers the permission store
// sends are followed, the inhibitor is made again while the answer is Allow,
// and a Deny is cleared and asked again in a new window.
#include <unistd.h>

#include <string>

#include "runtime/process/write_all.hpp"
#include "runtime/window/window_host.hpp"
#include "runtime/window/window_setup.hpp"

namespace glyphpad::window {

using Clock = std::chrono::steady_clock;

void WindowHost::follow_shortcuts_answer() {
    if (!gnome_permission_ || handing_back_) return;
    for (const StoredAnswer answer : gnome_permission_->take_news()) {
        const bool was_denied = shortcuts_answer_.denied();
        const StoredAnswer before = shortcuts_answer_.answer();
        switch (shortcuts_answer_.learnt(answer)) {
            case ShortcutsAnswerKeeper::Action::clear_deny:
                write_all(STDERR_FILENO,
                          "glyphpad-window: GNOME's stored answer is Deny: its shortcuts act over the toy; the "
                          "toy stays black, clears the answer and asks again\n");
                gnome_permission_->clear_deny();
                break;
            case ShortcutsAnswerKeeper::Action::ask_again:
                write_all(STDERR_FILENO, "glyphpad-window: GNOME's Deny cleared: asking again to hold the shortcuts\n");
                ask_again_in_a_new_window();
                break;
            case ShortcutsAnswerKeeper::Action::nothing:
                if (answer == StoredAnswer::allow && before != StoredAnswer::allow)
                    write_all(STDERR_FILENO,
                              "glyphpad-window: GNOME's stored answer is Allow: the shortcuts are held, and "
                              "Super+Escape is undone within 250 ms\n");
                break;
        }
        if (was_denied && !shortcuts_answer_.denied()) repaint_all();
        if (!was_denied && shortcuts_answer_.denied()) paint_black();
        // The keeper renews the inhibitor while the answer is Allow.
        if (shortcuts_answer_.answer() != before) keep_containment(false);
    }
}

// SDL destroys the window's shortcuts inhibitor when its keyboard grab goes
// and makes a new one when it comes back (only while the window has the
// focus: SDL grabs nothing for a window without it).
void WindowHost::ask_for_inhibitor_again() {
    if (handing_back_) return;
    SDL_SetWindowKeyboardGrab(window_, SDL_FALSE);
    SDL_SetWindowKeyboardGrab(window_, SDL_TRUE);
}

// mutter keeps the dialog's last answer with the window's surface and gives
// it, without asking, to every later inhibitor of that surface: only a new
// window gets GNOME's dialog again. The new window is made, and painted,
// before the old one goes. Until GNOME shows its dialog for the new window
// (0.1 to 0.4 s were seen) GNOME's shortcuts act.
void WindowHost::ask_again_in_a_new_window() {
    if (handing_back_) return;
    SDL_Window* old = window_;
    SDL_Window* fresh = open_fullscreen_window("GlyphPad", SDL_GetWindowDisplayIndex(old));
    if (fresh == nullptr) {
        write_all(STDERR_FILENO, std::string("glyphpad-window: no new window to ask GNOME again in: ") + SDL_GetError() + "\n");
        ask_for_inhibitor_again();
        return;
    }
    window_ = fresh;
    SDL_RaiseWindow(window_);
    SDL_SetWindowInputFocus(window_);
    // The keeper asks for SDL's grab (the inhibitor) for the new window.
    sdl_grab_asked_ = false;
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
