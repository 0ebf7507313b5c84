// GNOME's stored answer for the toy's shortcuts inhibitor, read from and
// cleared in its permission store (org.freedesktop.impl.portal.PermissionStore
// on the session bus, table "gnome", id "shortcuts-inhibitor", the toy's
// desktop id as the key). Through sd-bus, never waiting: the answers and the
// store's Changed signals are taken when the bus's descriptor has news (see
// descriptor()) or a call's timeout is due, and every call has a timeout of
// 1 s.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "runtime/window/wayland/shortcuts_answer.hpp"

struct sd_bus;
struct sd_bus_slot;
struct sd_bus_message;

namespace glyphpad::window {

// The desktop entry GNOME matches the toy's window with (its
// StartupWMClass is the window's class); the store's key is its file name.
inline constexpr const char* desktop_id = "glyphpad.desktop";

class GnomeShortcutsPermission {
public:
    // Connects to the session bus and asks for the stored answer.
    GnomeShortcutsPermission();
    ~GnomeShortcutsPermission();
    GnomeShortcutsPermission(const GnomeShortcutsPermission&) = delete;
    GnomeShortcutsPermission& operator=(const GnomeShortcutsPermission&) = delete;

    bool connected() const { return bus_ != nullptr; }
    // What to wait for before take_news() has more: the bus's descriptor
    // and poll's events for it (-1 once the bus is gone), and when a call
    // times out (nothing while no call waits for its answer). Asked after
    // each take_news().
    int descriptor() const;
    short events() const;
    std::optional<std::chrono::steady_clock::time_point> timeout() const;
    // What came from the bus since the last call: the answers learnt, in
    // the order they came.
    std::vector<StoredAnswer> take_news();
    // Removes the toy's Deny from the store; the store's Changed signal
    // tells when it is gone.
    void clear_deny();

    // For the bus's handlers: an answer heard; the stored answer asked for
    // (again), at most three times in all, and whether it was.
    void heard(StoredAnswer answer) { news_.push_back(answer); }
    bool look_up();

private:
    static constexpr int max_lookups = 3;
    int lookups_ = 0;

    sd_bus* bus_ = nullptr;
    sd_bus_slot* changed_ = nullptr;
    std::vector<StoredAnswer> news_;
};

// The toy's answer in the store's permissions (a{sas}), read from `message`.
StoredAnswer answer_in_permissions(sd_bus_message* message);

}  // namespace glyphpad::window
