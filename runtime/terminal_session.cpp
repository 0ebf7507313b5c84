#include "runtime/terminal_session.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace glyphpad {

namespace {

// Static, so that the crash path needs nothing but write() and tcsetattr().
int terminal_fd = -1;
termios saved_modes;
bool modes_saved = false;
std::atomic<bool> restored{false};

// The key report requests are made and undone together.
char report_requests[32] = "";
char undo_requests[32] = "";
// Undo the requests, reset attributes, show the cursor.
char restore_bytes[64] = "";
std::size_t restore_length = 0;

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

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
        // kitty: "disambiguate escape codes"; xterm: modifyOtherKeys level 2.
        std::strcpy(report_requests, "\x1b[>1u\x1b[>4;2m");
        std::strcpy(undo_requests, "\x1b[<u\x1b[>4m");
    }
    std::strcpy(restore_bytes, undo_requests);
    std::strcat(restore_bytes, "\x1b[0m\x1b[?25h");
    restore_length = std::strlen(restore_bytes);
    reapply_raw_mode();
    write_all(terminal_fd, report_requests, std::strlen(report_requests));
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
    write_all(terminal_fd, undo_requests, std::strlen(undo_requests));
    write_all(terminal_fd, final_bytes.data(), final_bytes.size());
}

void restore_terminal_from_signal() {
    if (terminal_fd < 0 || restored.exchange(true)) return;
    if (modes_saved) tcsetattr(terminal_fd, TCSAFLUSH, &saved_modes);
    write_all(terminal_fd, restore_bytes, restore_length);
}

}  // namespace glyphpad
