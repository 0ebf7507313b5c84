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
// change made before is on the list. The count of undos, the mark that the
// hand-back has begun and the count of undos claimed share one atomic word,
// so that beginning freezes the list in one step and popping claims one
// undo at a time: a second path (the end's deadline, a crash or a signal
// inside the hand-back) finishes the same hand-back where the first left
// it, whatever instant it comes at, and waits for undos the first is still
// taking. The bytes among the undos (escape sequences) are written only as
// far as the terminal takes them within bytes_bound_ms of the first; they
// go before the modes that were set before them, so that the renderer's raw
// output never meets cooked modes.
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
        Guarded guarded(*this);
        if (begun() || !push(undo)) return false;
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
        Guarded guarded(*this);
        if (begun()) return false;
        change();
        return true;
    }

    // Every undo pushed from now on is also written, as it is, to `fd`
    // before the change is made (the console's watchdog reads them there).
    void mirror_to(int fd) { mirror_fd_.store(fd); }

    // --- the hand-back ---
    // Begins it: no change is made from now on. Once only; later calls
    // change nothing. It waits for a change being made on another thread
    // (`in_signal_handler`: for at most guard_wait_ms), never for one this
    // thread was making when a crash or a signal cut it short: that change
    // goes no further.
    void begin(bool in_signal_handler = false);
    bool begun() const { return (state_.load(std::memory_order_acquire) & begun_bit) != 0; }
    // Pops every undo not claimed yet, last pushed first: `first` (a host's
    // final bytes, say the cursor at the screen's cursor) to `first_fd`
    // before all of them; then the message left for after the hand-back
    // (see tell_after_hand_back) to standard error. Undos another thread
    // claimed and is still taking are waited for, until bytes_bound_ms past
    // the end's deadline, by a path begun before it (not when no end has
    // begun). Crash-unsafe calls run only when `orderly`. async-signal-safe
    // when not `orderly`. True only when every undo on the list has been
    // taken, by whichever path.
    bool undo(bool orderly, int first_fd = -1, std::string_view first = {});

    int count() const { return static_cast<int>(state_.load(std::memory_order_acquire) & count_mask); }
    // The undo at `index` (0 the first pushed), for tests and the watchdog.
    const Undo& at(int index) const { return entries_[index]; }

    // How long a signal's or a crash's hand-back waits for a change being
    // made on another thread: such a change cannot block, so a holder that
    // keeps the guard longer has stopped (crashed, say) and is not waited
    // for; well inside the end's half second.
    static constexpr int guard_wait_ms = 50;

private:
    // The guard, with the thread that holds it known: a signal or a crash on
    // that thread must not wait for it.
    class Guarded {
    public:
        explicit Guarded(HandBack& record);
        ~Guarded();
        Guarded(const Guarded&) = delete;
        Guarded& operator=(const Guarded&) = delete;

    private:
        HandBack& record_;
    };

    // state_: the undos pushed, the mark of the beginning, the undos claimed.
    static constexpr std::uint32_t count_mask = 0xff;
    static constexpr std::uint32_t begun_bit = 0x100;
    static constexpr int claimed_shift = 16;
    static_assert(capacity <= static_cast<int>(count_mask));

    // False (and nothing pushed) once the hand-back has begun.
    bool push(const Undo& undo);
    // The index of the next undo to take, -1 when every one is claimed.
    int claim();
    bool take(const Undo& undo, bool orderly);
    // Waits for the undos other threads claimed and still take, for at most
    // `give_up_ms`.
    void wait_for_other_takers(int give_up_ms);
    int left_ms();

    Undo entries_[capacity] = {};
    std::atomic<std::uint32_t> state_{0};
    std::atomic<long> takers_[capacity] = {};  // the thread taking each claimed undo
    std::atomic<bool> taken_[capacity] = {};   // its undo is done
    std::atomic<bool> failed_{false};          // an undo was not taken
    std::mutex guard_;  // the changes and the beginning of the hand-back
    std::atomic<long> guard_holder_{0};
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
// The deadline of the process's end (CLOCK_MONOTONIC, in milliseconds), set
// as the end begins: see undo(). async-signal-safe.
void set_hand_back_deadline(std::int64_t at_ms);

}  // namespace glyphpad
