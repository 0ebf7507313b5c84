/*
 * Asks the Wayland compositor what it offers and puts the answer into sentences for the user. The
 * probe opens a connection of its own, collects the announced globals in a Probe until a sync is
 * answered or a second has passed, and closes it again. In the two functions that give sentences,
 * an empty result means there is nothing to complain of.
 */
#include "runtime/window/wayland/wayland_compositor.hpp"

#include <cstdlib>
#include <cstring>

#if GLYPHPAD_HAVE_WAYLAND_CLIENT
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <string>
#endif

namespace glyphpad::window {

std::optional<std::string> why_no_toy(const WaylandCompositorFacts& facts) {
    if (facts.seat) return std::nullopt;
    return std::string("the Wayland compositor offers no seat (no keyboard to play with)");
}

std::optional<std::string> what_is_not_held(const WaylandCompositorFacts& facts) {
    if (facts.shortcuts_inhibit) return std::nullopt;
    return std::string(
        "the Wayland compositor cannot hold its own shortcuts for the toy (it has no "
        "zwp_keyboard_shortcuts_inhibit_manager_v1): whatever shortcuts it has act over the toy, as weston's do");
}

#if GLYPHPAD_HAVE_WAYLAND_CLIENT

namespace {

struct Probe {
    WaylandCompositorFacts facts;
    bool gtk_shell = false;
    bool done = false;
};

// The command name of the process at the other end of the compositor's
// socket; empty when the kernel does not say (another PID namespace).
std::string peer_process_name(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0) return {};
    const std::string path = "/proc/" + std::to_string(peer.pid) + "/comm";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char name[64] = {};
    const ssize_t got = ::read(fd, name, sizeof name - 1);
    ::close(fd);
    if (got <= 0) return {};
    std::string text(name, static_cast<std::size_t>(got));
    // The kernel ends the name with a newline: "gnome-shell\n" is read as 12 bytes and leaves the
    // 11 that the caller compares.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

void on_global(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    auto* probe = static_cast<Probe*>(data);
    if (std::strcmp(interface, "wl_seat") == 0) probe->facts.seat = true;
    if (std::strcmp(interface, "zwp_keyboard_shortcuts_inhibit_manager_v1") == 0) probe->facts.shortcuts_inhibit = true;
    if (std::strcmp(interface, "gtk_shell1") == 0) probe->gtk_shell = true;
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

void on_done(void* data, wl_callback*, std::uint32_t) { static_cast<Probe*>(data)->done = true; }

const wl_registry_listener registry_listener{on_global, on_global_remove};
const wl_callback_listener done_listener{on_done};

// Reads and handles events until the probe is done; false when the
// compositor fails or does not answer within the deadline.
bool dispatch_until_done(wl_display* display, Probe& probe, std::chrono::steady_clock::time_point deadline) {
    while (!probe.done) {
        // prepare_read refuses while events are still queued, so they are dispatched first, and
        // this may already set done.
        while (wl_display_prepare_read(display) != 0)
            if (wl_display_dispatch_pending(display) < 0) return false;
        if (probe.done) {
            // A successful prepare_read must be followed by a read or a cancel, hence the cancel
            // on each way out that does not read.
            wl_display_cancel_read(display);
            break;
        }
        // The registry and sync requests may still be in the client's buffer; without the flush
        // the poll would wait for an answer to something never sent.
        wl_display_flush(display);
        // Worked out anew on each turn, so the deadline covers the whole exchange: after 300 ms of
        // a second, the next poll may take 700 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                               std::chrono::steady_clock::now());
        pollfd fd{wl_display_get_fd(display), POLLIN, 0};
        // Less than a millisecond rounds down to 0 and counts as expired. A poll that fails, as
        // when a signal interrupts it, also ends the probe without an answer.
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            wl_display_cancel_read(display);
            return false;
        }
        // read_events uses up the prepared read even when it fails, so no cancel is needed here.
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) return false;
    }
    return true;
}

}  // namespace

std::optional<WaylandCompositorFacts> probe_wayland_compositor() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    // Checked here because libwayland, given no name, would try "wayland-0" by itself.
    if (name == nullptr || *name == '\0') return std::nullopt;
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return std::nullopt;
    Probe probe;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &probe);
    // The globals come before the answer to this sync.
    wl_callback* done = wl_display_sync(display);
    wl_callback_add_listener(done, &done_listener, &probe);
    const bool answered =
        dispatch_until_done(display, probe, std::chrono::steady_clock::now() + std::chrono::seconds(1));
    // Both signs are needed: the gtk_shell1 global and the name of the process behind the socket.
    // The name is looked up only when the global is there.
    if (answered && probe.gtk_shell)
        probe.facts.gnome_shell = peer_process_name(wl_display_get_fd(display)) == "gnome-shell";
    // These go before the display they belong to, and they go whether or not the compositor
    // answered.
    wl_callback_destroy(done);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    // Facts from an unfinished probe are dropped, as a global not yet announced would look like
    // one that is missing.
    if (!answered) return std::nullopt;
    return probe.facts;
}

#else

std::optional<WaylandCompositorFacts> probe_wayland_compositor() { return std::nullopt; }

#endif

}  // namespace glyphpad::window
