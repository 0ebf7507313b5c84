#include "runtime/console/console_host.hpp"

#include <linux/kd.h>
#include <linux/vt.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/console/console_speaker.hpp"
#include "runtime/core/key_delivery.hpp"
#include "runtime/process/raw_terminal_modes.hpp"
#include "runtime/process/signal_guard.hpp"
#include "runtime/process/thread_signal_stack.hpp"
#include "runtime/tty/control_sequences.hpp"

namespace glyphpad::console {

namespace {

constexpr unsigned short grid_rows = 25;
constexpr unsigned short grid_columns = 80;

bool fork_watchdog(ConsoleWatchdog& watchdog, int fd, const char* path) { return watchdog.start(fd, path); }

}  // namespace

ConsoleHost::ConsoleHost(int fd, std::string path, StartWatchdog start_watchdog)
    : TtyHost(grid_rows), fd_(fd), path_(std::move(path)),
      start_watchdog_(start_watchdog != nullptr ? start_watchdog : fork_watchdog) {}

bool ConsoleHost::take_over(std::string& why) {
    install_signal_guard();
    // The console as it is, before anything changes: what every way out
    // puts back.
    int mode = K_UNICODE;
    ::ioctl(fd_, KDGKBMODE, &mode);
    keyboard_mode_ = mode;
    unsigned char flags = 0;
    unsigned char shown = 0;
    ::ioctl(fd_, KDGKBLED, &flags);
    ::ioctl(fd_, KDGETLED, &shown);
    // Any value above the three LED bits makes the LEDs follow the flags
    // again, the kernel's usual way.
    const unsigned long leds_back = shown == (flags & 7) ? 0xFFUL : (shown & 7UL);
    has_termios_ = ::tcgetattr(fd_, &terminal_modes_) == 0;
    // The grid is 80 x 25; a console of another size is set to it when it
    // lets itself be, and shows the grid top-left otherwise.
    winsize size{};
    const bool resize = ::ioctl(fd_, TIOCGWINSZ, &size) == 0 && (size.ws_row != grid_rows || size.ws_col != grid_columns);

    // Before the first change and before any thread (it is a fork of this
    // process): without it a SIGKILL would leave the console raw, so the
    // console is not taken then.
    errno = 0;
    if (!start_watchdog_(watchdog_, fd_, path_.c_str())) {
        why = std::string("its watchdog could not start") + (errno != 0 ? ": " : "") + (errno != 0 ? std::strerror(errno) : "");
        return false;
    }
    record().mirror_to(watchdog_.undo_socket());

    // From here on every way out gives the console back, each change with
    // its undo as it is made; the hand-back pops them last first (the
    // speaker, the attributes and cursor, the LEDs, the keyboard mode, the
    // terminal modes, the size, VT switching).
    take_the_end();
    record().make(Undo::ioctl(fd_, VT_UNLOCKSWITCH, 0), [this] { ::ioctl(fd_, VT_LOCKSWITCH, 0); });
    if (resize)
        record().make(Undo::size(fd_, size), [&] {
            winsize grid = size;
            grid.ws_row = grid_rows;
            grid.ws_col = grid_columns;
            ::ioctl(fd_, TIOCSWINSZ, &grid);
        });
    keyboard_ = ConsoleKeyboard(static_cast<std::uint8_t>(flags & (led::scroll_lock | led::num_lock | led::caps_lock)));
    // The terminal modes, then the keyboard mode: popped the other way, the
    // keyboard gives characters again before the modes' undo drops the raw
    // bytes still unread.
    if (has_termios_) record().make(Undo::modes(fd_, terminal_modes_), [this] { set_raw_terminal_modes(); });
    record().make(Undo::ioctl(fd_, KDSKBMODE, static_cast<unsigned long>(keyboard_mode_)),
                  [this] { ::ioctl(fd_, KDSKBMODE, K_MEDIUMRAW); });
    // The lock flags as they were, and the LEDs, which the toy's keyboard
    // sets from now on.
    record().push_undo(Undo::ioctl(fd_, KDSKBLED, flags));
    record().make(Undo::ioctl(fd_, KDSETLED, leds_back), [this] { set_leds(); });
    record().push_undo(Undo::bytes(fd_, control::attributes_and_cursor_back));
    set_screen_fd(fd_);
    return true;
}

void ConsoleHost::start() {
    keep_standard_error_off_screen();
    // The speaker's undo goes last, so that it is silenced first.
    if (console_has_speaker(fd_) && record().push_undo(Undo::ioctl(fd_, KIOCSOUND, 0)))
        sound_ = std::make_unique<ConsoleSpeaker>(fd_);
    else
        sound_ = start_default_sound_output();
    reader_ = start_thread("glyphpad-keys", [this] { read_keys(); });
    start_signal_reader(*this);
}

void ConsoleHost::set_raw_terminal_modes() {
    if (!has_termios_) return;
    termios raw = raw_terminal_modes(terminal_modes_);
    raw.c_iflag &= ~static_cast<tcflag_t>(IUTF8);
    ::tcsetattr(fd_, TCSANOW, &raw);
}

void ConsoleHost::set_leds() { ::ioctl(fd_, KDSETLED, static_cast<unsigned long>(keyboard_.leds())); }

void ConsoleHost::apply_raw_mode() {
    set_raw_terminal_modes();
    ::ioctl(fd_, KDSKBMODE, K_MEDIUMRAW);
    set_leds();
}

// --- the reader thread ---

void ConsoleHost::read_keys() {
    unsigned char bytes[256];
    for (;;) {
        pollfd fd{fd_, POLLIN, 0};
        const int ready = ::poll(&fd, 1, stop_hold_timeout_ms(now()));
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) {
            on_stop_hold_due();
            continue;
        }
        if (fd.revents & POLLIN) {
            const ssize_t n = ::read(fd_, bytes, sizeof bytes);
            if (n > 0) {
                on_bytes(bytes, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            break;
        }
        if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) break;
    }
    news_lost();
}

void ConsoleHost::on_bytes(const unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t leds_before = keyboard_.leds();
        const std::optional<ConsoleStroke> stroke = keyboard_.feed(bytes[i]);
        // Under the guard the hand-back begins with: the LEDs it gives back
        // are never set again after.
        if (keyboard_.leds() != leds_before)
            record().redo([this] { set_leds(); });
        if (!stroke) continue;
        // With standard input redirected, the keyboard only delivers the break.
        if (deliver_key_stroke(stroke->stroke, stroke->key, now(), stroke->others, !input_redirected()) ==
            Delivered::break_request)
            wake_program();
    }
}

void ConsoleHost::on_stop_hold_due() {
    if (deliver_due_hold(now(), keyboard_.others()) == Delivered::break_request) wake_program();
}

// --- the program's side ---

void ConsoleHost::speaker_play(std::uint16_t divisor, std::uint32_t steps) { sound_->play(divisor, steps); }

void ConsoleHost::speaker_silence() { sound_->silence(); }

void ConsoleHost::end_process(const ScreenModel& screen) {
    if (sound_) sound_->silence();
    // A console hung up takes nothing more through this descriptor: the
    // hand-back fails, and the watchdog gives it back through a fresh one.
    end_showing(screen, EndReason::stop());
}

}  // namespace glyphpad::console
