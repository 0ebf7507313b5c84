// The window toy: the program on the window host. SDL's events and all
// drawing stay on the thread that made the window (this one); the program's
// steps run on a thread of their own.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "runtime/core/host.hpp"
#include "runtime/process/process_end.hpp"
#include "runtime/process/signal_guard.hpp"
#include "runtime/process/thread_signal_stack.hpp"
#include "runtime/window/single_instance.hpp"
#include "runtime/window/window_entry.hpp"
#include "runtime/window/window_host.hpp"

namespace glyphpad::window {

namespace {

// Signals from outside end the toy through the one end (the SDL thread hands
// the display back, and the process dies of the signal); WINCH and CONT mean
// nothing to a window.
SignalTarget no_news;

}  // namespace

bool can_run_here() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// On the crash path the window host hands back nothing itself: what it takes
// over (the keyboard and pointer grabs, the window) the X server gives back
// when a client's connection ends, also for a crashed one. Only the lock
// keys need Xlib, which a signal handler must not call; they are given back
// on every other way out.
int run(void (*program)()) {
    // A second toy on the same display ends before it opens a window, and
    // leaves the first one's screen and grab as they are.
    if (take_instance_lock() == InstanceLock::held_by_another) {
        std::fprintf(stderr, "glyphpad-window: GlyphPad is already running on this display\n");
        return 1;
    }
    install_signal_guard();
    WindowHost* window_host = nullptr;
    try {
        static WindowHost host;
        window_host = &host;
    } catch (const std::runtime_error& e) {
        set_ending_host(nullptr);
        std::fprintf(stderr, "glyphpad-window: %s (the terminal toy is glyphpad)\n", e.what());
        return 1;
    }
    set_host(window_host);
    start_signal_reader(no_news);
    start_thread("glyphpad-program", program).detach();
    window_host->run_events();
}

}  // namespace glyphpad::window
