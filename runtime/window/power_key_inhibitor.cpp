#include "runtime/window/power_key_inhibitor.hpp"

#if GLYPHPAD_HAVE_SD_BUS
#include <fcntl.h>
#include <systemd/sd-bus.h>
#endif

namespace glyphpad::window {

#if GLYPHPAD_HAVE_SD_BUS

bool inhibit_power_keys() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    bool held = false;
    if (sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           "Inhibit", &error, &reply, "ssss",
                           "handle-power-key:handle-suspend-key:handle-hibernate-key:handle-lid-switch", "GlyphPad",
                           "A child is playing with the keyboard", "block") >= 0) {
        int lock = -1;
        // The reply owns its descriptor: the lock is a copy of it, kept
        // open (never closed) until the process ends.
        if (sd_bus_message_read(reply, "h", &lock) >= 0) held = ::fcntl(lock, F_DUPFD_CLOEXEC, 3) >= 0;
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_unref(bus);
    return held;
}

#else

bool inhibit_power_keys() { return false; }

#endif

}  // namespace glyphpad::window
