#include "runtime/window/power_key_inhibitor.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/process/thread_signal_stack.hpp"
#include "runtime/process/write_all.hpp"

#if GLYPHPAD_HAVE_SD_BUS
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <time.h>
#endif

namespace glyphpad::window {

namespace {

void say_not_held(const std::string& why) {
    write_all(STDERR_FILENO, "glyphpad-window: the power, suspend and hibernate keys are not held off: " + why + "\n");
}

#if GLYPHPAD_HAVE_SD_BUS

std::uint64_t monotonic_us() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

struct Call {
    bool answered = false;
    std::string refusal;  // empty once the lock is held
};

int on_reply(sd_bus_message* reply, void* userdata, sd_bus_error* error) {
    auto* call = static_cast<Call*>(userdata);
    call->answered = true;
    if (sd_bus_error_is_set(error) || sd_bus_message_is_method_error(reply, nullptr)) {
        const sd_bus_error* e = sd_bus_message_get_error(reply);
        call->refusal = e != nullptr && e->message != nullptr ? e->message
                        : e != nullptr && e->name != nullptr  ? e->name
                                                              : "logind refused";
        return 0;
    }
    int lock = -1;
    // The reply owns its descriptor: the lock is a copy of it, kept open
    // (never closed) until the process ends.
    if (sd_bus_message_read(reply, "h", &lock) < 0 || ::fcntl(lock, F_DUPFD_CLOEXEC, 3) < 0)
        call->refusal = "logind's answer held no lock";
    return 0;
}

// The whole exchange, the connection's setup included, within the timeout:
// sd-bus's own default would wait 25 s for the answer, and longer for the
// connection.
void ask_logind() {
    sd_bus* bus = nullptr;
    // No system bus: no logind to ask, nothing to say.
    if (sd_bus_open_system(&bus) < 0) return;
    const std::uint64_t timeout_us = static_cast<std::uint64_t>(inhibitor_timeout_ms) * 1000u;
    sd_bus_set_method_call_timeout(bus, timeout_us);
    Call call;
    const std::uint64_t deadline = monotonic_us() + timeout_us;
    int r = sd_bus_call_method_async(bus, nullptr, "org.freedesktop.login1", "/org/freedesktop/login1",
                                     "org.freedesktop.login1.Manager", "Inhibit", on_reply, &call, "ssss",
                                     held_off_keys, "GlyphPad", "A child is playing with the keyboard", "block");
    while (r >= 0 && !call.answered) {
        const std::uint64_t now = monotonic_us();
        if (now >= deadline) break;
        r = sd_bus_process(bus, nullptr);
        if (r == 0) r = sd_bus_wait(bus, deadline - now);
    }
    if (r < 0)
        say_not_held(std::string("the system bus failed (") + ::strerror(-r) + ")");
    else if (!call.answered)
        say_not_held("logind did not answer within " + std::to_string(inhibitor_timeout_ms) + " ms");
    else if (!call.refusal.empty())
        say_not_held(call.refusal);
    // Nothing is left to send: closed without waiting for the connection.
    sd_bus_close_unref(bus);
}

#endif

}  // namespace

#if GLYPHPAD_HAVE_SD_BUS

void inhibit_power_keys() { start_thread("glyphpad-logind", ask_logind).detach(); }

#else

void inhibit_power_keys() {}

#endif

}  // namespace glyphpad::window
