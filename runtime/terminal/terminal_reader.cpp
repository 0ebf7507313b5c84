#include "runtime/terminal/terminal_reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "runtime/process/signal_guard.hpp"
#include "runtime/terminal/key_decoder.hpp"

namespace glyphpad {

namespace {

void read_keys(int terminal_fd, int signal_fd, TerminalEvents& events) {
    KeyDecoder decoder;
    std::vector<PcKey> keys;
    keys.reserve(512);
    char bytes[256];
    const int esc_wait_ms = static_cast<int>(KeyDecoder::lone_esc_timeout.count());

    for (;;) {
        pollfd fds[2] = {{terminal_fd, POLLIN, 0}, {signal_fd, POLLIN, 0}};
        // Sleeps until input comes; only an unfinished sequence sets a timeout.
        int ready = ::poll(fds, 2, decoder.pending() ? esc_wait_ms : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            events.on_terminal_lost();
            return;
        }
        if (ready == 0) {
            keys.clear();
            decoder.expire(keys);
            for (PcKey key : keys) events.on_key(key);
            continue;
        }
        if (fds[1].revents & POLLIN) {
            if (const int signal = read_signal(signal_fd)) events.on_signal(signal);
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::read(terminal_fd, bytes, sizeof bytes);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                events.on_terminal_lost();
                // Signals from outside are still to be honoured.
                terminal_fd = -1;
                if (signal_fd < 0) return;
                continue;
            }
            keys.clear();
            decoder.feed({bytes, static_cast<std::size_t>(n)}, keys);
            for (PcKey key : keys) events.on_key(key);
        }
    }
}

}  // namespace

void TerminalAndSignalReader::start(int terminal_fd, int signal_fd, TerminalEvents& events) {
    if (terminal_fd < 0 && signal_fd < 0) return;
    thread_ = std::thread(read_keys, terminal_fd, signal_fd, std::ref(events));
    thread_.detach();
}

}  // namespace glyphpad
