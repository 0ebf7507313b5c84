#include "runtime/signal_guard.hpp"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>

#include "runtime/terminal_session.hpp"

namespace glyphpad {

namespace {

constexpr int outside_signals[] = {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGWINCH, SIGCONT};
constexpr int crash_signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

alignas(16) char crash_stack[64 * 1024];

void on_crash(int signal) {
    restore_terminal_from_signal();
    die_of_signal(signal);
}

}  // namespace

int install_signal_guard() {
    // A closed output must not kill the toy before it hands the terminal back;
    // a stop from outside waits until the terminal is the shell's again.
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
    std::set_terminate([] {
        restore_terminal_from_signal();
        std::abort();
    });

    sigset_t set;
    sigemptyset(&set);
    for (int s : outside_signals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return signalfd(-1, &set, SFD_CLOEXEC);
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
