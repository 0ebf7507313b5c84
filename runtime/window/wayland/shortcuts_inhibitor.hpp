// The Wayland shortcuts inhibitor for the toy's window, made by the toy
// itself on SDL's connection to the compositor, where the toy follows
// GNOME's answer. SDL makes one for its keyboard grab, but listens to
// nothing the compositor says of it; GNOME's Super+Escape gives the
// shortcuts back and tells only the inhibitor (its inactive event). The
// toy's own hears that, and the toy makes a new one at once, which GNOME
// grants from the stored Allow without asking: no inhibitor needs to be
// made anew at a steady rate in case.
//
// The compositor allows one inhibitor per surface and seat: where the toy
// has its own, SDL's keyboard grab is never asked for.
// Without libwayland-client and its scanner at build time there is no such
// inhibitor: attach() is false.
#pragma once

#include <functional>

struct SDL_Window;

namespace glyphpad::window {

class ShortcutsInhibitor {
public:
    // `news` runs on the SDL thread, inside SDL's event pump, whenever the
    // compositor says the inhibitor came into force or went out of it; it
    // must wake the event loop (push an SDL event).
    explicit ShortcutsInhibitor(std::function<void()> news);
    ~ShortcutsInhibitor();
    ShortcutsInhibitor(const ShortcutsInhibitor&) = delete;
    ShortcutsInhibitor& operator=(const ShortcutsInhibitor&) = delete;

    // Finds the protocol on the compositor of `window` (SDL's Wayland
    // window); whether it is there.
    bool attach(SDL_Window* window);
    // Whether there is an inhibitor for `window` now.
    bool made_for(SDL_Window* window) const;
    // A new inhibitor for `window`, in place of the one there was.
    void make(SDL_Window* window);
    // The inhibitor destroyed: the compositor's shortcuts act again.
    void destroy();
    // Whether the compositor said that the inhibitor there is is no longer
    // in force.
    bool inactive() const { return inactive_; }

    // For the protocol's listener.
    void said(bool active);

private:
    std::function<void()> news_;
    bool inactive_ = false;
    SDL_Window* window_ = nullptr;  // the one the inhibitor is for
    void* display_ = nullptr;       // SDL's wl_display
    void* queue_ = nullptr;         // the toy's own queue, for the binding
    void* manager_ = nullptr;
    void* seat_ = nullptr;
    void* inhibitor_ = nullptr;
};

}  // namespace glyphpad::window
