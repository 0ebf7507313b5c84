#include "runtime/console/console_watchdog.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/process/hand_back.hpp"

namespace glyphpad::console {

namespace {

// The one byte the program sends when it has handed the console back; an
// undo is a message of sizeof(Undo) bytes.
constexpr char released_byte = 'r';

// Descriptors the watchdog keeps, after everything else is closed.
constexpr int kept_console_fd = 3;
constexpr int kept_socket_fd = 4;

constexpr std::size_t path_capacity = 64;

void close_quietly(int fd) {
    if (fd >= 0) ::close(fd);
}

// Everything below runs in the forked child of a program that may have
// threads: async-signal-safe calls only, no allocation, no locks.

// The program's undos, popped last first on the console open as `fd`. True
// when every one was taken.
bool hand_back(const Undo* undos, int count, int fd) {
    HandBack replay;
    for (int i = 0; i < count; ++i) {
        Undo u = undos[i];
        u.fd = fd;
        // A call of the program's own means nothing in this process.
        if (u.kind != Undo::Kind::call) replay.push_undo(u);
    }
    return replay.undo(false);
}

[[noreturn]] void watch(const char* path) {
    // Out of the program's session: its terminal's hangup and job-control
    // signals are not for the watchdog. Signals the program's group may be
    // sent are ignored too; the watchdog ends when the program ends.
    ::setsid();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    static constexpr int ignored[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGUSR1, SIGUSR2};
    for (int s : ignored) ::sigaction(s, &ignore, nullptr);
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    // The program's own handlers are not the watchdog's.
    static constexpr int defaulted[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGCHLD, SIGWINCH, SIGCONT, SIGALRM};
    for (int s : defaulted) ::sigaction(s, &deflt, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    static Undo undos[HandBack::capacity];
    int count = 0;
    for (;;) {
        Undo message;
        const ssize_t n = ::recv(kept_socket_fd, &message, sizeof message, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n == 1 && *reinterpret_cast<const char*>(&message) == released_byte) ::_exit(0);
        if (n == static_cast<ssize_t>(sizeof message) && count < HandBack::capacity) {
            undos[count++] = message;
            continue;
        }
        if (n <= 0) break;  // the program is gone without handing the console back
    }
    if (!hand_back(undos, count, kept_console_fd) && path[0] != '\0') {
        // The descriptor was hung up with the program's session: a fresh one
        // reaches the same console.
        const int fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) hand_back(undos, count, fd);
    }
    ::_exit(0);
}

}  // namespace

bool ConsoleWatchdog::start(int console_fd, const char* console_path) {
    if (pid_ > 0) return true;
    // Copied before the fork: the child allocates nothing.
    char path[path_capacity] = {};
    if (console_path != nullptr && std::strlen(console_path) < path_capacity) std::strcpy(path, console_path);

    // Messages keep their bounds, so that each undo arrives whole; the
    // program's sends never raise SIGPIPE when the watchdog is already gone,
    // and the watchdog reads end-of-file once the program's end is closed
    // by any exit.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) < 0) return false;

    // Every signal is held off until the watchdog has its own dispositions:
    // a hangup of the program's terminal right after the fork must not end it.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t pid = ::fork();
    if (pid != 0) ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (pid < 0) {
        close_quietly(ends[0]);
        close_quietly(ends[1]);
        return false;
    }
    if (pid == 0) {
        // Keep the console and the watchdog's end at known numbers, standard
        // input and output on /dev/null, and nothing else of the program's.
        const int console_copy = ::fcntl(console_fd, F_DUPFD, 10);
        const int socket_copy = ::fcntl(ends[1], F_DUPFD, 10);
        if (console_copy < 0 || socket_copy < 0) ::_exit(1);
        ::dup2(console_copy, kept_console_fd);
        ::dup2(socket_copy, kept_socket_fd);
        const int null_fd = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd) {
            if (null_fd >= 0) ::dup2(null_fd, fd);
            else ::close(fd);
        }
        if (::close_range(kept_socket_fd + 1, ~0U, 0) < 0)
            for (int fd = kept_socket_fd + 1; fd < 4096; ++fd) ::close(fd);
        watch(path);
    }
    close_quietly(ends[1]);
    socket_ = ends[0];
    pid_ = pid;
    return true;
}

void ConsoleWatchdog::release() {
    if (pid_ <= 0) return;
    const char byte = released_byte;
    while (::send(socket_, &byte, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
    close_quietly(socket_);
    socket_ = -1;
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

ConsoleWatchdog::~ConsoleWatchdog() {
    if (pid_ <= 0) return;
    // Not released: the watchdog hands the console back, as for any other end.
    close_quietly(socket_);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace glyphpad::console
