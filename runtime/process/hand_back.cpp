#include "runtime/process/hand_back.hpp"

#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "runtime/process/write_all.hpp"

namespace glyphpad {

namespace {

char later_message[256];
std::atomic<std::size_t> later_length{0};
std::atomic<int> standard_error{STDERR_FILENO};

std::int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1'000'000;
}

}  // namespace

void tell_after_hand_back(std::string_view message) {
    const std::size_t n = message.size() < sizeof later_message ? message.size() : sizeof later_message;
    message.copy(later_message, n);
    later_length.store(n);
}

void set_standard_error_for_hand_back(int fd) { standard_error.store(fd); }

// --- undos ---

Undo Undo::modes(int fd, const termios& saved) {
    Undo u;
    u.kind = Kind::modes;
    u.fd = fd;
    u.saved_modes = saved;
    return u;
}

Undo Undo::ioctl(int fd, unsigned long request, unsigned long value) {
    Undo u;
    u.kind = Kind::ioctl;
    u.fd = fd;
    u.request = request;
    u.value = value;
    return u;
}

Undo Undo::size(int fd, const winsize& size) {
    Undo u;
    u.kind = Kind::size;
    u.fd = fd;
    u.saved_size = size;
    return u;
}

Undo Undo::bytes(int fd, std::string_view bytes) {
    Undo u;
    u.kind = Kind::bytes;
    u.fd = fd;
    u.length = bytes.copy(u.text, bytes_capacity);
    return u;
}

Undo Undo::call(void (*undo)(), bool crash_safe) {
    Undo u;
    u.kind = Kind::call;
    u.crash_safe = crash_safe;
    u.undo = undo;
    return u;
}

// --- the list ---

void HandBack::push(const Undo& undo) {
    const int n = count_.load(std::memory_order_relaxed);
    if (n >= capacity) std::abort();  // a host pushes a dozen at most
    entries_[n] = undo;
    if (const int fd = mirror_fd_.load(); fd >= 0) {
        while (::send(fd, &undo, sizeof undo, MSG_NOSIGNAL) < 0 && errno == EINTR) {
        }
    }
    count_.store(n + 1, std::memory_order_release);
}

bool HandBack::push_undo(const Undo& undo) {
    std::lock_guard lock(guard_);
    if (begun_.load()) return false;
    push(undo);
    return true;
}

void HandBack::begin(bool in_signal_handler) {
    if (begun_.load()) return;
    // The guard is held only for a change that cannot block; a crash inside
    // one (this very thread, say) is not waited for.
    bool locked = guard_.try_lock();
    if (!in_signal_handler && !locked) {
        guard_.lock();
        locked = true;
    }
    for (int i = 0; i < 1000 && !locked; ++i) {
        const timespec ms{0, 1'000'000};
        ::nanosleep(&ms, nullptr);
        locked = guard_.try_lock();
    }
    if (!begun_.exchange(true)) unpopped_.store(count());
    if (locked) guard_.unlock();
}

int HandBack::left_ms() {
    // The bound runs from the first byte the hand-back tries to write.
    std::int64_t unset = 0;
    bytes_deadline_ms_.compare_exchange_strong(unset, now_ms() + bytes_bound_ms);
    const std::int64_t left = bytes_deadline_ms_.load() - now_ms();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool HandBack::take(const Undo& u, bool orderly) {
    switch (u.kind) {
        case Undo::Kind::modes:
            // Raw bytes still unread (the release of the last key) would
            // reach the shell as typed text.
            ::tcflush(u.fd, TCIFLUSH);
            // At once: TCSAFLUSH would wait for output that may never drain.
            return ::tcsetattr(u.fd, TCSANOW, &u.saved_modes) == 0;
        case Undo::Kind::ioctl: return ::ioctl(u.fd, u.request, u.value) >= 0;
        case Undo::Kind::size: return ::ioctl(u.fd, TIOCSWINSZ, &u.saved_size) >= 0;
        case Undo::Kind::bytes: return write_all(u.fd, {u.text, u.length}, left_ms());
        case Undo::Kind::call:
            if (orderly || u.crash_safe) u.undo();
            return true;
    }
    return false;
}

bool HandBack::undo(bool orderly, int first_fd, std::string_view first) {
    begin(!orderly);
    bool all = true;
    if (first_fd >= 0 && !first.empty()) all = write_all(first_fd, first, left_ms());
    for (int i; (i = unpopped_.fetch_sub(1) - 1) >= 0;)
        if (!take(entries_[i], orderly)) all = false;
    if (const std::size_t length = later_length.load(); length > 0 && !message_written_.exchange(true))
        write_all(standard_error.load(), {later_message, length}, left_ms());
    return all;
}

}  // namespace glyphpad
