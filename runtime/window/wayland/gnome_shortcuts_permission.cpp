/*
 * Talks to GNOME's permission store over sd-bus without blocking on replies. The constructor
 * subscribes to changes and sends the first lookup; the handlers run inside take_news(), where
 * they queue answers through heard(), and take_news() then hands the queue over. Once the bus is
 * lost, bus_ is null and the methods turn into harmless no-ops or report failure. Without sd-bus
 * at build time, stubs take their place.
 */
#include "runtime/window/wayland/gnome_shortcuts_permission.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/process/write_all.hpp"

#if GLYPHPAD_HAVE_SD_BUS
#include <systemd/sd-bus.h>
#endif

namespace glyphpad::window {

#if GLYPHPAD_HAVE_SD_BUS

namespace {

constexpr const char* store_name = "org.freedesktop.impl.portal.PermissionStore";
constexpr const char* store_path = "/org/freedesktop/impl/portal/PermissionStore";
constexpr const char* store_interface = "org.freedesktop.impl.portal.PermissionStore";
constexpr const char* table = "gnome";
constexpr const char* entry = "shortcuts-inhibitor";
constexpr std::uint64_t timeout_us = 1'000'000;

void say(const std::string& text) { write_all(STDERR_FILENO, "glyphpad-window: " + text + "\n"); }

// A method call of the store's, with a reply handler and a 1 s timeout.
bool call_store(sd_bus* bus, const char* method, sd_bus_message_handler_t handler, void* self, const char* app) {
    // Stays null if the message cannot be created, and the unref below accepts null.
    sd_bus_message* call = nullptr;
    // The first failing step stops the chain. With no slot asked for, the bus owns the pending
    // call, so `self` must live as long as the bus connection does. `app` is null for a method
    // that takes only table and entry.
    bool sent = sd_bus_message_new_method_call(bus, &call, store_name, store_path, store_interface, method) >= 0 &&
                sd_bus_message_append(call, "ss", table, entry) >= 0 &&
                (app == nullptr || sd_bus_message_append(call, "s", app) >= 0) &&
                sd_bus_call_async(bus, nullptr, call, handler, self, timeout_us) >= 0;
    sd_bus_message_unref(call);
    return sent;
}

}  // namespace

// Walks the whole map from application to list of strings. The result is none when the toy has no
// entry, and unknown when the message does not have the expected shape.
StoredAnswer answer_in_permissions(sd_bus_message* message) {
    StoredAnswer answer = StoredAnswer::none;
    if (sd_bus_message_enter_container(message, 'a', "{sas}") < 0) return StoredAnswer::unknown;
    // Returns 0 at the end of the array and a negative number on error; both end the loop.
    while (sd_bus_message_enter_container(message, 'e', "sas") > 0) {
        const char* app = nullptr;
        char** values = nullptr;
        if (sd_bus_message_read(message, "s", &app) < 0 || sd_bus_message_read_strv(message, &values) < 0) {
            return StoredAnswer::unknown;
        }
        // Only the first string counts: "GRANTED" is Allow, another string is Deny, and an empty
        // list leaves the answer as it was.
        if (std::strcmp(app, desktop_id) == 0 && values != nullptr && values[0] != nullptr)
            answer = std::strcmp(values[0], "GRANTED") == 0 ? StoredAnswer::allow : StoredAnswer::deny;
        // sd_bus_message_read_strv allocates the array and each string for the caller, while `app`
        // points into the message and must not be freed.
        for (char** v = values; v != nullptr && *v != nullptr; ++v) std::free(*v);
        std::free(values);
        sd_bus_message_exit_container(message);
    }
    sd_bus_message_exit_container(message);
    return answer;
}

namespace {

int on_lookup(sd_bus_message* reply, void* self, sd_bus_error*) {
    auto* permission = static_cast<GnomeShortcutsPermission*>(self);
    // A call that timed out arrives here as an error too, and is sent again. If each one fails,
    // the constructor's lookup is the first, two more start here, and the third failure prints the
    // message.
    if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
        // No table "gnome" or no entry yet: nothing was ever answered. No
        // store at all: not GNOME, or a GNOME that stores nothing.
        if (sd_bus_error_has_name(error, "org.freedesktop.portal.Error.NotFound")) {
            permission->heard(StoredAnswer::none);
        } else if (!sd_bus_error_has_name(error, SD_BUS_ERROR_SERVICE_UNKNOWN) && !permission->look_up()) {
            // The store is started on demand, and may be slow the first time.
            say(std::string("GNOME's permission store could not be read (") + (error->message ? error->message : error->name) +
                "): a Super+Escape is not undone, a Deny not cleared");
        }
        return 0;
    }
    permission->heard(answer_in_permissions(reply));
    return 0;
}

int on_changed(sd_bus_message* signal, void* self, sd_bus_error*) {
    auto* permission = static_cast<GnomeShortcutsPermission*>(self);
    const char* changed_table = nullptr;
    const char* changed_entry = nullptr;
    // sd-bus stores a 'b' as an int, so a bool would be too small for it.
    int deleted = 0;
    // The signal carries table, entry, deleted flag, a variant and then the permissions. The
    // variant has to be skipped so that reading goes on at the permissions.
    if (sd_bus_message_read(signal, "ssb", &changed_table, &changed_entry, &deleted) < 0 ||
        sd_bus_message_skip(signal, "v") < 0)
        return 0;
    permission->heard(deleted ? StoredAnswer::none : answer_in_permissions(signal));
    return 0;
}

int on_cleared(sd_bus_message* reply, void* self, sd_bus_error*) {
    if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
        say(std::string("GNOME's stored Deny could not be cleared (") + (error->message ? error->message : error->name) +
            "): the toy stays black until the answer is Allow");
        return 0;
    }
    // The Changed signal may report the same removal. A second none finds none already stored and
    // gives Action::nothing, so the inhibitor is asked for again only once.
    static_cast<GnomeShortcutsPermission*>(self)->heard(StoredAnswer::none);
    return 0;
}

}  // namespace

GnomeShortcutsPermission::GnomeShortcutsPermission() {
    // Without a session bus the object stays usable but silent: descriptor() is -1 and take_news()
    // is empty.
    if (sd_bus_open_user(&bus_) < 0) {
        bus_ = nullptr;
        return;
    }
    // The store's Changed signals for the shortcuts inhibitor's entry: from
    // whoever owns the store's name (it is started on demand).
    const std::string match = std::string("type='signal',interface='") + store_interface +
                              "',member='Changed',path='" + store_path + "',arg0='" + table + "',arg1='" + entry +
                              "'";
    // The subscription is sent before the lookup, so that a change made just after the lookup is
    // answered is not missed.
    if (sd_bus_add_match_async(bus_, &changed_, match.c_str(), on_changed, nullptr, this) < 0 ||
        !look_up()) {
        // The unref calls return null, which leaves both members in the state that the other
        // methods test for.
        changed_ = sd_bus_slot_unref(changed_);
        bus_ = sd_bus_flush_close_unref(bus_);
    }
}

GnomeShortcutsPermission::~GnomeShortcutsPermission() {
    sd_bus_slot_unref(changed_);
    sd_bus_flush_close_unref(bus_);
}

bool GnomeShortcutsPermission::look_up() {
    if (bus_ == nullptr || lookups_ == max_lookups) return false;
    ++lookups_;
    return call_store(bus_, "Lookup", on_lookup, this, nullptr);
}

std::vector<StoredAnswer> GnomeShortcutsPermission::take_news() {
    if (bus_ != nullptr) {
        int processed = 0;
        // Each call handles at most one message and returns a positive number while there may be
        // more; stopping early would leave messages waiting inside sd-bus with nothing new on the
        // descriptor to wake the thread.
        while ((processed = sd_bus_process(bus_, nullptr)) > 0) {
        }
        if (processed < 0) {
            say("the session bus went away: GNOME's stored answer for the shortcuts is no longer followed");
            changed_ = sd_bus_slot_unref(changed_);
            bus_ = sd_bus_flush_close_unref(bus_);
        }
    }
    // Reached after a lost connection as well, so answers heard before the loss are still
    // delivered.
    std::vector<StoredAnswer> news;
    news.swap(news_);
    return news;
}

void GnomeShortcutsPermission::clear_deny() {
    if (bus_ == nullptr || !call_store(bus_, "DeletePermission", on_cleared, this, desktop_id))
        say("GNOME's stored Deny could not be cleared: no session bus");
}

int GnomeShortcutsPermission::descriptor() const { return bus_ != nullptr ? sd_bus_get_fd(bus_) : -1; }

short GnomeShortcutsPermission::events() const {
    // A negative result is an error code, not a set of poll flags, and becomes 0.
    const int events = bus_ != nullptr ? sd_bus_get_events(bus_) : 0;
    return static_cast<short>(events > 0 ? events : 0);
}

// sd-bus's times are CLOCK_MONOTONIC's, as steady_clock's are on Linux.
std::optional<std::chrono::steady_clock::time_point> GnomeShortcutsPermission::timeout() const {
    std::uint64_t at_us = 0;
    // at_us is a point in time, not a span, and UINT64_MAX means that no call is waiting.
    if (bus_ == nullptr || sd_bus_get_timeout(bus_, &at_us) < 0 || at_us == UINT64_MAX) return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::microseconds(at_us));
}

#else

GnomeShortcutsPermission::GnomeShortcutsPermission() = default;
GnomeShortcutsPermission::~GnomeShortcutsPermission() = default;
std::vector<StoredAnswer> GnomeShortcutsPermission::take_news() { return {}; }
void GnomeShortcutsPermission::clear_deny() {}
bool GnomeShortcutsPermission::look_up() { return false; }
int GnomeShortcutsPermission::descriptor() const { return -1; }
short GnomeShortcutsPermission::events() const { return 0; }
std::optional<std::chrono::steady_clock::time_point> GnomeShortcutsPermission::timeout() const { return std::nullopt; }

#endif

}  // namespace glyphpad::window
