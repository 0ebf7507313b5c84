/*
 * Makes and destroys the toy's shortcuts inhibitor on SDL's Wayland connection. attach() must find
 * the manager and the seat before make() has an effect; from then on the compositor's events reach
 * said(), which records the state and wakes the owner. Without the protocol at build time, stubs
 * make attach() fail and the rest do nothing.
 */
#include "runtime/window/wayland/shortcuts_inhibitor.hpp"

#if GLYPHPAD_HAVE_OWN_INHIBITOR
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>

#include "keyboard-shortcuts-inhibit-unstable-v1-client-protocol.h"
#endif

namespace glyphpad::window {

ShortcutsInhibitor::ShortcutsInhibitor(std::function<void()> news) : news_(std::move(news)) {}

void ShortcutsInhibitor::said(bool active) {
    // Set before the callback runs, so that a reader woken by it sees the new state.
    inactive_ = !active;
    if (news_) news_();
}

#if GLYPHPAD_HAVE_OWN_INHIBITOR

namespace {

struct Globals {
    wl_registry* registry = nullptr;
    zwp_keyboard_shortcuts_inhibit_manager_v1* manager = nullptr;
    wl_seat* seat = nullptr;
};

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, zwp_keyboard_shortcuts_inhibit_manager_v1_interface.name) == 0 && !globals->manager)
        globals->manager = static_cast<zwp_keyboard_shortcuts_inhibit_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_keyboard_shortcuts_inhibit_manager_v1_interface, 1));
    // The first seat, as SDL takes.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}

// libwayland needs a handler for each event it delivers, so this one exists though it does
// nothing.
void on_global_remove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registry_listener{on_global, on_global_remove};

void on_active(void* self, zwp_keyboard_shortcuts_inhibitor_v1*) { static_cast<ShortcutsInhibitor*>(self)->said(true); }
void on_inactive(void* self, zwp_keyboard_shortcuts_inhibitor_v1*) {
    static_cast<ShortcutsInhibitor*>(self)->said(false);
}

const zwp_keyboard_shortcuts_inhibitor_v1_listener inhibitor_listener{on_active, on_inactive};

wl_surface* surface_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL checks this version before it fills in the structure, so it has to be set first.
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return nullptr;
    return info.info.wl.surface;
}

}  // namespace

ShortcutsInhibitor::~ShortcutsInhibitor() {
    // The inhibitor goes first and the queue last, since a queue must outlive the objects assigned
    // to it. SDL's connection must still be open here, as these calls use it.
    destroy();
    if (seat_ != nullptr) wl_seat_destroy(static_cast<wl_seat*>(seat_));
    if (manager_ != nullptr)
        zwp_keyboard_shortcuts_inhibit_manager_v1_destroy(static_cast<zwp_keyboard_shortcuts_inhibit_manager_v1*>(manager_));
    if (queue_ != nullptr) wl_event_queue_destroy(static_cast<wl_event_queue*>(queue_));
}

// The globals are bound on a queue of the toy's own, so that the round trip
// to the compositor dispatches none of SDL's events; the inhibitors are
// moved to SDL's queue, whose events SDL's event pump dispatches.
bool ShortcutsInhibitor::attach(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
    auto* display = info.info.wl.display;
    auto* queue = wl_display_create_queue(display);
    if (queue == nullptr) return false;
    queue_ = queue;
    // Proxies take on the queue of the object that creates them. Through the wrapper the registry
    // starts on the toy's queue, and so do the manager and seat bound from it, while SDL's display
    // object keeps its own queue.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    if (wrapper == nullptr) return false;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    Globals globals;
    globals.registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(globals.registry, &registry_listener, &globals);
    // The compositor announces its globals before it answers the round trip, so on_global has run
    // for them when this returns.
    const bool answered = wl_display_roundtrip_queue(display, queue) >= 0;
    // `globals` lives on this stack frame; destroying the registry here keeps its listener from
    // writing there later.
    wl_registry_destroy(globals.registry);
    // Kept even if attach() is about to return false, so that the destructor releases whatever was
    // bound.
    manager_ = globals.manager;
    seat_ = globals.seat;
    display_ = display;
    return answered && manager_ != nullptr && seat_ != nullptr;
}

bool ShortcutsInhibitor::made_for(SDL_Window* window) const { return inhibitor_ != nullptr && window_ == window; }

void ShortcutsInhibitor::make(SDL_Window* window) {
    // Comes before the checks: the compositor allows one inhibitor per surface and seat, and if no
    // new one can be made, none is left.
    destroy();
    wl_surface* surface = surface_of(window);
    if (manager_ == nullptr || seat_ == nullptr || surface == nullptr) return;
    // The seat's own events, of no interest, do not pile up.
    wl_display_dispatch_queue_pending(static_cast<wl_display*>(display_), static_cast<wl_event_queue*>(queue_));
    auto* inhibitor = zwp_keyboard_shortcuts_inhibit_manager_v1_inhibit_shortcuts(
        static_cast<zwp_keyboard_shortcuts_inhibit_manager_v1*>(manager_), surface, static_cast<wl_seat*>(seat_));
    if (inhibitor == nullptr) return;
    // The inhibitor starts on the manager's queue, which is dispatched only in attach() and
    // make(). Null moves it to the display's default queue, where SDL's pump finds its events.
    // Queue and listener are set before the flush below.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(inhibitor), nullptr);
    zwp_keyboard_shortcuts_inhibitor_v1_add_listener(inhibitor, &inhibitor_listener, this);
    wl_display_flush(static_cast<wl_display*>(display_));
    inhibitor_ = inhibitor;
    window_ = window;
    // Taken to be in force until the compositor says otherwise.
    inactive_ = false;
}

void ShortcutsInhibitor::destroy() {
    if (inhibitor_ == nullptr) return;
    zwp_keyboard_shortcuts_inhibitor_v1_destroy(static_cast<zwp_keyboard_shortcuts_inhibitor_v1*>(inhibitor_));
    // Sends the request now; otherwise it would sit in the client's buffer until some later flush.
    wl_display_flush(static_cast<wl_display*>(display_));
    inhibitor_ = nullptr;
    window_ = nullptr;
    inactive_ = false;
}

#else

ShortcutsInhibitor::~ShortcutsInhibitor() = default;
bool ShortcutsInhibitor::attach(SDL_Window*) { return false; }
bool ShortcutsInhibitor::made_for(SDL_Window*) const { return false; }
void ShortcutsInhibitor::make(SDL_Window*) {}
void ShortcutsInhibitor::destroy() {}

#endif

}  // namespace glyphpad::window
