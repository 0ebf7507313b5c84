#include "tests/e2e/e2e_support.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace glyphpad::testing::e2e {

namespace {

using Clock = std::chrono::steady_clock;

std::string read_small_file(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls `condition` until it holds or the time is up: for states of another
// process that nothing announces.
template <typename Condition>
bool poll_until(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::vector<std::string> thread_ids(pid_t pid) {
    std::vector<std::string> ids;
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ids.emplace_back(e->d_name);
        ::closedir(d);
    }
    return ids;
}

// The system call a thread is blocked in, from /proc/.../syscall: its
// number, or -1 while it runs or is outside the kernel.
long blocked_syscall(pid_t pid, const std::string& tid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/task/" + tid + "/syscall";
    char text[256] = "";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t n = fd < 0 ? -1 : ::read(fd, text, sizeof text - 1);
    const int error = errno;
    if (fd >= 0) ::close(fd);
    if (n < 0 && (error == EACCES || error == EPERM)) {
        // Reading it takes the right to trace the program (the same user,
        // and a Yama ptrace_scope of at most 1): without it the waits that
        // use it cannot work, and should say so rather than time out mutely.
        static bool told = false;
        if (!told) ADD_FAILURE() << "cannot read " << path << ": " << std::strerror(error);
        told = true;
    }
    if (n <= 0 || std::strncmp(text, "running", 7) == 0) return -1;
    text[n] = '\0';
    return std::strtol(text, nullptr, 10);
}

// The name the program gave the thread.
std::string thread_name(pid_t pid, const std::string& tid) {
    std::string comm = read_small_file("/proc/" + std::to_string(pid) + "/task/" + tid + "/comm");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    return comm;
}

char thread_state(pid_t pid, const std::string& tid) {
    std::string stat = read_small_file("/proc/" + std::to_string(pid) + "/task/" + tid + "/stat");
    std::size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

// How often the thread has gone to sleep.
long sleep_count(pid_t pid, const std::string& tid) {
    std::istringstream status(read_small_file("/proc/" + std::to_string(pid) + "/task/" + tid + "/status"));
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(24));
    return -1;
}

bool is_poll(long call) {
#ifdef SYS_poll
    if (call == SYS_poll) return true;
#endif
    return call == SYS_ppoll;
}

int open_slave(PtySession& session) {
    const char* name = ::ptsname(session.master_fd());
    if (!name) throw std::runtime_error("ptsname");
    int fd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(std::string("open ") + name + ": " + std::strerror(errno));
    return fd;
}

}  // namespace

std::string glyph_row(Glyph glyph, int r) {
    const unsigned byte = static_cast<unsigned>(glyph >> (56 - 8 * r)) & 0xFFu;
    std::string row;
    for (int bit = 7; bit >= 0; --bit) row += (byte >> bit) & 1u ? '#' : ' ';
    return row;
}

std::string slot_row(const VtermScreen& screen, int slot, int r, int shift) {
    const int row = (slot / 10) * 8 + 1 + r - shift;
    const int column = (slot % 10) * 8 + 1;
    return screen.row_text(row).substr(static_cast<std::size_t>(column - 1), 8);
}

bool slot_shows(const VtermScreen& screen, int slot, Glyph glyph, int shift) {
    for (int r = 0; r < 8; ++r) {
        const int row = (slot / 10) * 8 + 1 + r - shift;
        if (row < 1 || row > screen.rows()) continue;
        if (slot_row(screen, slot, r, shift) != glyph_row(glyph, r)) return false;
    }
    return true;
}

std::string trim_right(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string dump(const VtermScreen& screen) {
    std::string out = "\n";
    for (int row = 1; row <= screen.rows(); ++row) {
        char number[16];
        std::snprintf(number, sizeof number, "%2d|", row);
        out += number + trim_right(screen.row_text(row)) + "\n";
    }
    out += "cursor " + std::to_string(screen.cursor_row()) + "," + std::to_string(screen.cursor_column()) +
           (screen.cursor_visible() ? " visible" : " hidden") + "\n";
    return out;
}

::testing::AssertionResult legend_shown(PtySession& session) {
    bool shown = session.wait_for([](const VtermScreen& s) {
        for (std::size_t i = 0; i < legend.size(); ++i)
            if (trim_right(s.row_text(static_cast<int>(i) + 1)) != legend[i]) return false;
        return true;
    });
    if (!shown) return ::testing::AssertionFailure() << "no legend on the screen:" << dump(session.screen());
    // A terminal that answered gets its key report request from the keyboard
    // thread; once it is there, no write of that thread is left that a test
    // holding the output back could catch.
    if (session.answered() && !session.wait_for([&](const VtermScreen&) {
            const std::string& bytes = session.terminal_bytes();
            return bytes.find("\x1b[>3u") != std::string::npos || bytes.find("\x1b[>4;2m") != std::string::npos;
        }))
        return ::testing::AssertionFailure() << "answered, but no key reports requested";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult paints(PtySession& session, std::string_view key, int slot, Glyph glyph) {
    session.send(key);
    if (session.wait_for([&](const VtermScreen& s) { return slot_shows(s, slot, glyph); }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "slot " << slot << " does not show the glyph expected:"
                                         << dump(session.screen());
}

int exit_status(int code) { return code << 8; }
int killed_by(int signal) { return signal; }

std::string describe_status(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return "wait status " + std::to_string(status);
}

::testing::AssertionResult exits_with(PtySession& session, int expected) {
    std::optional<int> status = session.wait_exit();
    if (!status) return ::testing::AssertionFailure() << "still running:" << dump(session.screen());
    // Only the exit code and the signal count; a core-dump flag is no matter.
    if ((*status & 0xFF7F) == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe_status(*status) << ", expected " << describe_status(expected)
                                         << dump(session.screen());
}

termios fresh_pty_modes() {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    termios t{};
    ::tcgetattr(slave, &t);
    ::close(slave);
    ::close(master);
    return t;
}

::testing::AssertionResult same_modes(const termios& expected, const termios& actual) {
    std::ostringstream diff;
    auto flag = [&](const char* name, tcflag_t e, tcflag_t a) {
        if (e != a) diff << "\n  " << name << ": 0x" << std::hex << a << " instead of 0x" << e << std::dec;
    };
    flag("c_iflag", expected.c_iflag, actual.c_iflag);
    flag("c_oflag", expected.c_oflag, actual.c_oflag);
    flag("c_cflag", expected.c_cflag, actual.c_cflag);
    flag("c_lflag", expected.c_lflag, actual.c_lflag);
    for (std::size_t i = 0; i < NCCS; ++i)
        if (expected.c_cc[i] != actual.c_cc[i])
            diff << "\n  c_cc[" << i << "]: " << int(actual.c_cc[i]) << " instead of " << int(expected.c_cc[i]);
    if (diff.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "terminal modes differ:" << diff.str();
}

bool last_sgr_resets(std::string_view bytes) {
    std::string_view last;
    bool found = false;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
        std::size_t end = i + 2;
        while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) < 0x40 ||
                                      static_cast<unsigned char>(bytes[end]) > 0x7E))
            ++end;
        if (end == bytes.size()) break;
        std::string_view params = bytes.substr(i + 2, end - i - 2);
        if (bytes[end] == 'm' && (params.empty() || std::strchr("<=>?", params[0]) == nullptr)) {
            last = params;
            found = true;
        }
        i = end;
    }
    return found && (last.empty() || last == "0");
}

OutputHold::OutputHold(PtySession& session) {
    slave_ = open_slave(session);
    // The slave's output stopped, as by a terminal's XOFF: the program's
    // writes sleep until it is started again.
    if (::tcflow(slave_, TCOOFF) != 0) throw std::runtime_error("tcflow");
}

OutputHold::~OutputHold() { release(); }

void OutputHold::release() {
    if (slave_ < 0) return;
    ::tcflow(slave_, TCOON);
    // The test must not keep the terminal open: the program's hang-up and
    // end would go unnoticed.
    ::close(slave_);
    slave_ = -1;
}

TerminalInputWatch::TerminalInputWatch(PtySession& session) : slave_(open_slave(session)) {}

TerminalInputWatch::~TerminalInputWatch() { ::close(slave_); }

std::string TerminalInputWatch::unread() {
    // Without line editing, so that a line not ended yet can be read too.
    termios modes{};
    if (::tcgetattr(slave_, &modes) != 0) throw std::runtime_error("tcgetattr");
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    if (::tcsetattr(slave_, TCSANOW, &modes) != 0) throw std::runtime_error("tcsetattr");
    std::string bytes;
    char buffer[256];
    for (ssize_t n; (n = ::read(slave_, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}

void TerminalInputWatch::write(std::string_view text) {
    if (::write(slave_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("write to the terminal");
}

::testing::AssertionResult written_afterwards_looks_plain(PtySession& session, TerminalInputWatch& shell,
                                                          std::string_view text) {
    shell.write("\n" + std::string(text));
    auto row_with_text = [&](const VtermScreen& screen) {
        for (int row = 1; row <= screen.rows(); ++row) {
            bool all = true;
            for (std::size_t i = 0; i < text.size() && all; ++i)
                all = screen.cell(row, static_cast<int>(i) + 1).character == static_cast<char32_t>(text[i]);
            if (all) return row;
        }
        return 0;
    };
    if (!session.wait_for([&](const VtermScreen& screen) { return row_with_text(screen) > 0; }))
        return ::testing::AssertionFailure() << "\"" << text << "\" does not start in column 1 of any row:\n"
                                             << dump(session.screen());
    const VtermScreen& screen = session.screen();
    const int row = row_with_text(screen);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const VtermScreen::Cell cell = screen.cell(row, static_cast<int>(i) + 1);
        if (cell.reverse || cell.foreground != -1 || cell.background != -1)
            return ::testing::AssertionFailure()
                   << "\"" << text << "\" on row " << row << " is written " << (cell.reverse ? "in reverse video" : "")
                   << " in colours " << cell.foreground << " on " << cell.background;
    }
    if (!screen.cursor_visible()) return ::testing::AssertionFailure() << "the cursor is hidden";
    return ::testing::AssertionSuccess();
}

bool wait_main_thread_writing(pid_t pid, std::chrono::milliseconds timeout) {
    const std::string main_thread = std::to_string(pid);
    return poll_until(
        [&] { return thread_state(pid, main_thread) == 'S' && blocked_syscall(pid, main_thread) == SYS_write; },
        timeout);
}

bool wait_main_thread_waiting_to_write(pid_t pid, std::chrono::milliseconds timeout) {
    const std::string main_thread = std::to_string(pid);
    return poll_until(
        [&] {
            const long call = blocked_syscall(pid, main_thread);
            return thread_state(pid, main_thread) == 'S' && (call == SYS_write || is_poll(call));
        },
        timeout);
}

bool type_and_wait(PtySession& session, std::string_view keys, std::chrono::milliseconds timeout) {
    const pid_t pid = session.pid();
    const std::string main_thread = std::to_string(pid);
    // The keyboard thread, asleep in poll() on the terminal (the signal
    // reader sleeps in poll() too, on its own descriptor).
    std::string keyboard;
    long switches = -1;
    bool found = poll_until(
        [&] {
            for (const std::string& tid : thread_ids(pid)) {
                if (tid == main_thread || thread_name(pid, tid) != "glyphpad-keys" || thread_state(pid, tid) != 'S' ||
                    !is_poll(blocked_syscall(pid, tid)))
                    continue;
                keyboard = tid;
                switches = sleep_count(pid, tid);
                return switches >= 0;
            }
            return false;
        },
        timeout);
    if (!found) return false;

    const int slave = open_slave(session);
    session.send(keys);
    bool taken = poll_until(
        [&] {
            if (sleep_count(pid, keyboard) <= switches) return false;
            int unread = 0;
            if (::ioctl(slave, TIOCINQ, &unread) != 0 || unread != 0) return false;
            for (const std::string& tid : thread_ids(pid)) {
                if (thread_state(pid, tid) != 'S') return false;
                if (long call = blocked_syscall(pid, tid); call < 0 || call == SYS_read) return false;
            }
            return true;
        },
        timeout);
    ::close(slave);
    return taken;
}

bool press_until_exit(PtySession& session, std::string_view key, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        session.send(key);
        if (session.wait_exit(std::chrono::milliseconds(100))) return true;
    }
    return session.wait_exit(std::chrono::milliseconds(0)).has_value();
}

void hold_key(PtySession& session, std::string_view report, std::chrono::milliseconds held,
              std::string_view repeat) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    session.send(report);
    for (auto next = start + milliseconds(500); next - start <= held; next += milliseconds(50)) {
        std::this_thread::sleep_until(next);
        session.send(repeat.empty() ? report : repeat);
        session.pump();
    }
}

long cpu_ticks(pid_t pid) {
    std::string stat = read_small_file("/proc/" + std::to_string(pid) + "/stat");
    std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos) return -1;
    std::istringstream fields(stat.substr(paren + 2));
    std::string field;
    long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) utime = std::stol(field);
        if (number == 15) stime = std::stol(field);
    }
    return utime + stime;
}

char process_state(pid_t pid) {
    std::string stat = read_small_file("/proc/" + std::to_string(pid) + "/stat");
    std::size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "glyphpad-e2e-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::make_fifo(const std::string& name) {
    std::string path = path_ + "/" + name;
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    return path;
}

std::string ScratchDir::write_script(const std::string& name, const std::string& body) {
    std::string path = path_ + "/" + name;
    {
        std::ofstream out(path);
        out << "#!/bin/sh\n" << body << "\n";
    }
    ::chmod(path.c_str(), 0700);
    return path;
}

std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::unique_ptr<PtySession> start_with_stdin_held_open(ScratchDir& dir, PtySession::Options options) {
    // Opened for reading and writing, the FIFO has a writer as long as the
    // program lives.
    std::string fifo = dir.make_fifo("stdin");
    std::string script = dir.write_script(
        "stdin-held-open", "exec " + shell_quote(glyphpad_path()) + " 0<>" + shell_quote(fifo));
    return std::make_unique<PtySession>(script, std::move(options));
}

std::unique_ptr<PtySession> start_under_job_control_shell(ScratchDir& dir, PtySession::Options options) {
    std::string script = dir.write_script("job-control", "set -m\n" + shell_quote(glyphpad_path()));
    return std::make_unique<PtySession>(script, std::move(options));
}

pid_t child_of(pid_t parent, std::chrono::milliseconds timeout) {
    pid_t child = -1;
    poll_until(
        [&] {
            DIR* proc = ::opendir("/proc");
            if (!proc) return false;
            while (dirent* e = ::readdir(proc)) {
                if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
                std::string stat = read_small_file(std::string("/proc/") + e->d_name + "/stat");
                std::size_t paren = stat.rfind(')');
                if (paren == std::string::npos) continue;
                std::istringstream fields(stat.substr(paren + 2));
                std::string state;
                long ppid = 0;
                if (fields >> state >> ppid && ppid == parent) child = std::atoi(e->d_name);
            }
            ::closedir(proc);
            return child > 0;
        },
        timeout);
    return child;
}

std::unique_ptr<PtySession> start_with_stdout_closed(ScratchDir& dir, PtySession::Options options,
                                                     const std::string& program) {
    // Fd 3 is the only reader while fd 1 is opened (so that the open does
    // not wait for one), then it goes: writes to fd 1 fail with EPIPE.
    std::string fifo = dir.make_fifo("stdout");
    std::string script = dir.write_script("stdout-closed", "exec 3<>" + shell_quote(fifo) + "\nexec 1>" +
                                                               shell_quote(fifo) + "\nexec 3<&-\nexec " +
                                                               shell_quote(program));
    return std::make_unique<PtySession>(script, std::move(options));
}

}  // namespace glyphpad::testing::e2e
