#include "runtime/process/signal_guard.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>

#include "runtime/process/process_end.hpp"
#include "runtime/process/thread_signal_stack.hpp"

namespace glyphpad {

namespace {

constexpr int outside_signals[] = {SIGTERM, SIGINT, SIGQUIT, SIGHUP};
constexpr int news_signals[] = {SIGWINCH, SIGCONT};
constexpr int crash_signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

alignas(16) char crash_stack[64 * 1024];

// The fallback: handlers that pass the signal number down a pipe.
int signal_pipe[2] = {-1, -1};
bool reading_a_pipe = false;

void on_crash(int signal) { end(EndReason::crash(signal)); }

void pass_down_pipe(int signal) {
    const int saved_errno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] ssize_t n = ::write(signal_pipe[1], &number, 1);
    errno = saved_errno;
}

void end_in_handler(int signal) { end(EndReason::outside_signal(signal, true)); }

void handle_with(void (*handler)(int), int signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

int open_signal_descriptor() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : outside_signals) sigaddset(&set, s);
    for (int s : news_signals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    const int fd = signalfd(-1, &set, SFD_CLOEXEC);
    if (fd >= 0) return fd;

    // No signalfd: never leave the signals blocked and unread.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        reading_a_pipe = true;
        for (int s : outside_signals) handle_with(pass_down_pipe, s);
        for (int s : news_signals) handle_with(pass_down_pipe, s);
        return signal_pipe[0];
    }
    for (int s : outside_signals) handle_with(end_in_handler, s);
    return -1;
}

int guard_descriptor = -1;
std::atomic<bool> guard_installed{false};
std::atomic<bool> reader_started{false};

}  // namespace

int install_signal_guard() {
    if (guard_installed.exchange(true)) return guard_descriptor;
    // A closed output must not kill the toy before it hands back what it
    // took; nobody but the break key stops or suspends it.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGTSTP, SIG_IGN);
    ::signal(SIGTTIN, SIG_IGN);
    ::signal(SIGTTOU, SIG_IGN);

    stack_t stack{};
    stack.ss_sp = crash_stack;
    stack.ss_size = sizeof crash_stack;
    sigaltstack(&stack, nullptr);
    struct sigaction crash {};
    crash.sa_handler = on_crash;
    crash.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&crash.sa_mask);
    for (int s : crash_signals) sigaction(s, &crash, nullptr);
    std::set_terminate([] { end(EndReason::crash(SIGABRT)); });
    guard_descriptor = open_signal_descriptor();
    return guard_descriptor;
}

void start_signal_reader(SignalTarget& target) {
    const int fd = guard_descriptor;
    if (fd < 0 || reader_started.exchange(true)) return;
    start_thread("glyphpad-signals", [fd, &target] {
        for (;;) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, -1) <= 0) continue;
            switch (const int signal = read_signal(fd)) {
                case 0: break;
                case SIGWINCH: target.on_resize(); break;
                case SIGCONT: target.on_continue(); break;
                default:
                    // From outside: at once, no report.
                    end(EndReason::outside_signal(signal));
            }
        }
    }).detach();
}

int read_signal(int descriptor) {
    if (reading_a_pipe) {
        unsigned char number = 0;
        return ::read(descriptor, &number, 1) == 1 ? number : 0;
    }
    signalfd_siginfo info;
    if (::read(descriptor, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        return static_cast<int>(info.ssi_signo);
    return 0;
}

// Only async-signal-safe calls: it also ends the crash handler.
void die_of_signal(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

}  // namespace glyphpad
