#include "runtime/terminal/terminal_session.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "runtime/process/raw_terminal_modes.hpp"
#include "runtime/process/write_all.hpp"
#include "runtime/tty/control_sequences.hpp"

namespace glyphpad {

bool TerminalSession::open() {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && isatty(STDIN_FILENO)) fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0 && isatty(STDOUT_FILENO)) fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return false;
    fd_ = fd;
    return true;
}

bool TerminalSession::take_over(const TerminalDescription& description, HandBack& record) {
    if (fd_ < 0) return false;
    if (tcgetattr(fd_, &saved_modes_) != 0) {
        // A terminal whose modes are unknown could not be handed back: it
        // is no display at all, rather than one where Ctrl+C kills the toy.
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    // Each change with its undo, as it is made; the hand-back pops them
    // last first: the key reports, keypad mode, the attributes and cursor,
    // then the modes.
    record.make(Undo::modes(fd_, saved_modes_), [this] { reapply_raw_mode(); });
    record.push_undo(Undo::bytes(fd_, control::attributes_and_cursor_back));

    // A keypad mode whose undoing does not fit the record is not turned on.
    std::string start;
    if (description.keypad_off.empty() ||
        (Undo::fits(description.keypad_off) && record.push_undo(Undo::bytes(fd_, description.keypad_off))))
        start = description.keypad_on;
    asked_ = description.may_ask;
    if (asked_) {
        start += control::ask_keyboard_flags;
        start += control::ask_device_attributes;
    }
    write_all(fd_, start);
    return true;
}

void TerminalSession::request_key_reports(bool kitty, HandBack& record) {
    if (fd_ < 0 || reports_requested_) return;
    reports_requested_ = true;
    if (record.push_undo(Undo::bytes(fd_, kitty ? control::undo_kitty_keys : control::undo_modify_other_keys)))
        write_all(fd_, kitty ? control::request_kitty_keys : control::request_modify_other_keys);
}

void TerminalSession::reapply_raw_mode() {
    if (fd_ < 0) return;
    termios raw = raw_terminal_modes(saved_modes_);
    // Keys typed before this moment stay in the input: they are the first keys.
    tcsetattr(fd_, TCSANOW, &raw);
}

}  // namespace glyphpad
