// A host's hand-back: one list of undos, kept as it takes the machine over.
// Each change it makes (terminal modes, keypad mode, key reports asked for,
// attributes and cursor, keyboard mode, LEDs, VT lock, console size, grabs,
// lock keys, the speaker) pushes its undo at the moment it is made; the
// hand-back pops them in reverse, last change first, so that no host orders
// its undos by hand. The list is a fixed array; each undo is complete
// before the count that shows it is raised, so that the signal and crash
// paths read it without a lock.
//
// The hand-back begins once, under the guard that every later change is
// made under: once it has begun no change is made any more, and every
// change made before is on the list. Popping claims one undo at a time, so
// that a second path (the end's deadline, a crash inside the hand-back)
// finishes the same hand-back where the first left it. The bytes among the
// undos (escape sequences) are written only as far as the terminal takes
// them within bytes_bound_ms of the first; they go before the modes that
// were set before them, so that the renderer's raw output never meets
// cooked modes.
#pragma once

#include <sys/ioctl.h>
#include <termios.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace glyphpad {

// One undo: a plain value, the same in the process and in the console's
// watchdog, which gets each one as it is pushed.
struct Undo {
    enum class Kind : std::uint8_t { modes, ioctl, size, bytes, call };
    static constexpr std::size_t bytes_capacity = 48;

    // The terminal modes `saved` back at once, input still unread dropped.
    static Undo modes(int fd, const termios& saved);
    // ioctl(fd, request, value): the keyboard mode, the LEDs, the speaker
    // off, VT switching unlocked.
    static Undo ioctl(int fd, unsigned long request, unsigned long value);
    // The console's size back.
    static Undo size(int fd, const winsize& size);
    // Bytes that undo a change on the terminal `fd`, at most bytes_capacity
    // (longer ones are cut off: see fits()).
    static Undo bytes(int fd, std::string_view bytes);
    // An undo of the host's own; unless `crash_safe` it is skipped on the
    // crash path (a call into a library that takes locks, say). It means
    // nothing in another process.
    static Undo call(void (*undo)(), bool crash_safe);

    static bool fits(std::string_view bytes) { return bytes.size() <= bytes_capacity; }

    Kind kind = Kind::call;
    bool crash_safe = true;
    int fd = -1;
    unsigned long request = 0;
    unsigned long value = 0;
    termios saved_modes{};
    winsize saved_size{};
    char text[bytes_capacity] = {};
    std::size_t length = 0;
    void (*undo)() = nullptr;
};

class HandBack {
public:
    static constexpr int capacity = 16;
    // How long the bytes of the hand-back wait for a terminal to take them.
    static constexpr int bytes_bound_ms = 100;

    HandBack() = default;
    HandBack(const HandBack&) = delete;
    HandBack& operator=(const HandBack&) = delete;

    // --- changes, from any thread ---
    // Pushes `undo`, then makes `change`, both under the guard; neither once
    // the hand-back has begun. For changes that cannot block (an ioctl, the
    // terminal modes). False when nothing was done.
    template <class Change>
    bool make(const Undo& undo, Change change) {
        std::lock_guard lock(guard_);
        if (begun_.load()) return false;
        push(undo);
        change();
        return true;
    }
    // Pushes `undo` for a change the caller makes next (bytes it writes
    // under its own output lock, say). False once the hand-back has begun:
    // the change must then not be made.
    bool push_undo(const Undo& undo);
    // A change whose undo is on the list already (the LEDs again, the modes
    // after a continue), under the guard; not once the hand-back has begun.
    template <class Change>
    bool redo(Change change) {
        std::lock_guard lock(guard_);
        if (begun_.load()) return false;
        change();
        return true;
    }

    // Every undo pushed from now on is also written, as it is, to `fd`
    // before the change is made (the console's watchdog reads them there).
    void mirror_to(int fd) { mirror_fd_.store(fd); }

    // --- the hand-back ---
    // Begins it: no change is made from now on. Once only; later calls
    // change nothing. `in_signal_handler`: the guard is not waited for long.
    void begin(bool in_signal_handler = false);
    bool begun() const { return begun_.load(); }
    // Pops every undo not popped yet, last pushed first: `first` (a host's
    // final bytes, say the cursor at the screen's cursor) to `first_fd`
    // before all of them; then the message left for after the hand-back
    // (see tell_after_hand_back) to standard error. Crash-unsafe calls run
    // only when `orderly`. async-signal-safe when not `orderly`. True when
    // every undo popped here was taken.
    bool undo(bool orderly, int first_fd = -1, std::string_view first = {});

    int count() const { return count_.load(std::memory_order_acquire); }
    // The undo at `index` (0 the first pushed), for tests and the watchdog.
    const Undo& at(int index) const { return entries_[index]; }

private:
    void push(const Undo& undo);
    bool take(const Undo& undo, bool orderly);
    int left_ms();

    Undo entries_[capacity] = {};
    std::atomic<int> count_{0};
    std::mutex guard_;  // the changes and the beginning of the hand-back
    std::atomic<bool> begun_{false};
    std::atomic<int> unpopped_{-1};  // set by begin(): undos not yet claimed
    std::atomic<std::int64_t> bytes_deadline_ms_{0};
    std::atomic<bool> message_written_{false};
    std::atomic<int> mirror_fd_{-1};
};

// A message for the user that only makes sense once the terminal is handed
// back (why a host was not taken, say): the hand-back's bytes end with it,
// to standard error as it was before the host kept it off the screen.
void tell_after_hand_back(std::string_view message);
// Standard error as the hand-back finds it (the descriptor a host kept the
// real standard error on while the screen was its own).
void set_standard_error_for_hand_back(int fd);

}  // namespace glyphpad
