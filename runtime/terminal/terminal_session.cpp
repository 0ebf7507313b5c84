#include "runtime/terminal/terminal_session.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "runtime/process/signal_guard.hpp"
#include "runtime/process/write_all.hpp"
#include "runtime/terminal/control_sequences.hpp"

namespace glyphpad {

namespace {

// Static, so that the crash path needs nothing but write() and tcsetattr().
int terminal_fd = -1;
termios saved_modes;
bool modes_saved = false;
std::atomic<bool> restored{false};

// The key report requests are made and undone together.
std::string_view report_requests;
std::string_view undo_requests;
// Undo the requests, reset attributes, show the cursor.
char restore_bytes[64] = "";
std::size_t restore_length = 0;

bool knows_key_reports() {
    // The Linux console reads these requests as colour changes.
    const char* term = std::getenv("TERM");
    return !(term && (std::strcmp(term, "linux") == 0 || std::strcmp(term, "dumb") == 0));
}

termios raw_modes() {
    termios raw = saved_modes;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

}  // namespace

bool TerminalSession::open() {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && isatty(STDIN_FILENO)) fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0 && isatty(STDOUT_FILENO)) fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return false;
    terminal_fd = fd;
    return true;
}

int TerminalSession::fd() const { return terminal_fd; }

void TerminalSession::take_over() {
    if (terminal_fd < 0) return;
    if (tcgetattr(terminal_fd, &saved_modes) == 0) modes_saved = true;
    if (knows_key_reports()) {
        report_requests = control::request_key_reports;
        undo_requests = control::undo_key_reports;
    }
    std::string_view parts[] = {undo_requests, control::attributes_and_cursor_back};
    for (std::string_view part : parts) {
        part.copy(restore_bytes + restore_length, part.size());
        restore_length += part.size();
    }
    add_restore_step(restore_terminal_from_signal);
    reapply_raw_mode();
    write_all(terminal_fd, report_requests);
}

void TerminalSession::reapply_raw_mode() {
    if (terminal_fd < 0 || !modes_saved || restored.load()) return;
    termios raw = raw_modes();
    // Keys typed before this moment stay in the input: they are the first keys.
    tcsetattr(terminal_fd, TCSANOW, &raw);
}

void TerminalSession::restore(std::string_view final_bytes) {
    if (terminal_fd < 0 || restored.exchange(true)) return;
    // Keys still unread are dropped with the raw mode: none reach the shell.
    if (modes_saved) tcsetattr(terminal_fd, TCSAFLUSH, &saved_modes);
    write_all(terminal_fd, undo_requests);
    write_all(terminal_fd, final_bytes);
}

void restore_terminal_from_signal() {
    if (terminal_fd < 0 || restored.exchange(true)) return;
    if (modes_saved) tcsetattr(terminal_fd, TCSAFLUSH, &saved_modes);
    write_all(terminal_fd, {restore_bytes, restore_length});
}

}  // namespace glyphpad
