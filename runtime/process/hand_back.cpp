#include "runtime/process/hand_back.hpp"

#include <sys/socket.h>
#include <sys/syscall.h>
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

// The end's deadline, once an end has begun (0 before).
std::atomic<std::int64_t> end_deadline_ms{0};

int end_left_ms() {
    const std::int64_t deadline = end_deadline_ms.load();
    if (deadline == 0) return 0;
    const std::int64_t left = deadline - now_ms();
    return left > 0 ? static_cast<int>(left) : 0;
}

// async-signal-safe, unlike the standard library's thread ids.
long this_thread_id() { return static_cast<long>(::syscall(SYS_gettid)); }

}  // namespace

void tell_after_hand_back(std::string_view message) {
    const std::size_t n = message.size() < sizeof later_message ? message.size() : sizeof later_message;
    message.copy(later_message, n);
    later_length.store(n);
}

void set_standard_error_for_hand_back(int fd) { standard_error.store(fd); }

void set_hand_back_deadline(std::int64_t at_ms) { end_deadline_ms.store(at_ms); }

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

HandBack::Guarded::Guarded(HandBack& record) : record_(record) {
    record_.guard_.lock();
    record_.guard_holder_.store(this_thread_id());
}

HandBack::Guarded::~Guarded() {
    record_.guard_holder_.store(0);
    record_.guard_.unlock();
}

bool HandBack::push(const Undo& undo) {
    std::uint32_t state = state_.load(std::memory_order_relaxed);
    const int n = static_cast<int>(state & count_mask);
    if (n >= capacity) std::abort();  // a host pushes a dozen at most
    if (state & begun_bit) return false;
    entries_[n] = undo;
    if (const int fd = mirror_fd_.load(); fd >= 0) {
        while (::send(fd, &undo, sizeof undo, MSG_NOSIGNAL) < 0 && errno == EINTR) {
        }
    }
    // Pushes are made one at a time, under the guard; only the beginning of
    // the hand-back can come between, and then the undo is not on the list
    // and its change is not made (the watchdog, sent it already, would only
    // put back what is there).
    return state_.compare_exchange_strong(state, state + 1, std::memory_order_release, std::memory_order_relaxed);
}

bool HandBack::push_undo(const Undo& undo) {
    Guarded guarded(*this);
    return !begun() && push(undo);
}

void HandBack::begin(bool in_signal_handler) {
    if (begun()) return;
    // A change this thread was making when a signal or a crash cut it short
    // never goes on; one on another thread is waited for, briefly from a
    // handler (a holder slower than that has stopped).
    bool locked = false;
    if (guard_holder_.load() != this_thread_id()) {
        if (!in_signal_handler) {
            guard_.lock();
            locked = true;
        } else {
            const std::int64_t give_up = now_ms() + guard_wait_ms;
            locked = guard_.try_lock();
            while (!locked && now_ms() < give_up) {
                const timespec ms{0, 1'000'000};
                ::nanosleep(&ms, nullptr);
                locked = guard_.try_lock();
            }
        }
    }
    // One step: the list is frozen as it is, and every path claims from it.
    state_.fetch_or(begun_bit, std::memory_order_acq_rel);
    if (locked) guard_.unlock();
}

int HandBack::claim() {
    std::uint32_t state = state_.load(std::memory_order_acquire);
    for (;;) {
        const int n = static_cast<int>(state & count_mask);
        const int claimed = static_cast<int>(state >> claimed_shift);
        if (claimed >= n) return -1;
        if (state_.compare_exchange_weak(state, state + (1u << claimed_shift), std::memory_order_acq_rel))
            return n - 1 - claimed;
    }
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

void HandBack::wait_for_other_takers(int give_up_ms) {
    // The process exits when this path returns: an undo another thread is
    // in the middle of would be cut off. One this thread was taking when a
    // crash or a signal came never ends, and is not waited for.
    const long me = this_thread_id();
    const std::int64_t give_up = now_ms() + give_up_ms;
    const int n = count();
    for (int i = 0; i < n; ++i) {
        while (!taken_[i].load(std::memory_order_acquire) && takers_[i].load() != me && now_ms() < give_up) {
            const timespec ms{0, 1'000'000};
            ::nanosleep(&ms, nullptr);
        }
    }
}

bool HandBack::undo(bool orderly, int first_fd, std::string_view first) {
    // Only the end's deadline sends a second path while the first still
    // takes undos. A path begun before it waits for that one's undos a
    // little past it (they are async-signal-safe, and quick); the path the
    // deadline sent waits for nothing: the process ends now.
    const int left = end_left_ms();
    const int give_up_ms = left > 0 ? left + bytes_bound_ms : 0;
    begin(!orderly);
    bool all = true;
    if (first_fd >= 0 && !first.empty()) all = write_all(first_fd, first, left_ms());
    for (int i; (i = claim()) >= 0;) {
        takers_[i].store(this_thread_id());
        if (!take(entries_[i], orderly)) failed_.store(true);
        taken_[i].store(true, std::memory_order_release);
    }
    wait_for_other_takers(give_up_ms);
    if (const std::size_t length = later_length.load(); length > 0 && !message_written_.exchange(true))
        write_all(standard_error.load(), {later_message, length}, left_ms());
    const int n = count();
    for (int i = 0; i < n; ++i)
        if (!taken_[i].load(std::memory_order_acquire)) all = false;
    return all && !failed_.load();
}

}  // namespace glyphpad
