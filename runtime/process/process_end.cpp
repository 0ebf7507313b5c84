#include "runtime/process/process_end.hpp"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "runtime/process/hand_back.hpp"
#include "runtime/process/signal_guard.hpp"
#include "runtime/process/thread_signal_stack.hpp"

namespace glyphpad {

namespace {

std::atomic<EndingHost*> ending_host{nullptr};

std::atomic<bool> end_begun{false};
// The first end, written by the thread that began it before it raises
// first_known; read by every other path after.
EndReason first_end{};
std::atomic<bool> first_known{false};
std::atomic<std::int64_t> deadline_ms{0};
std::atomic<long> owner_thread{0};

std::int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1'000'000;
}

long this_thread_id() { return static_cast<long>(::syscall(SYS_gettid)); }

void sleep_ms(long ms) {
    const timespec t{ms / 1000, (ms % 1000) * 1'000'000};
    ::nanosleep(&t, nullptr);
}

void hand_back(EndingHost* host, const EndReason& reason) {
    if (host != nullptr && host->hand_back(reason)) host->handed_back();
}

[[noreturn]] void exit_as(const EndReason& reason) {
    if (reason.kind == EndReason::Kind::signal || reason.kind == EndReason::Kind::crash) die_of_signal(reason.number);
    ::_exit(reason.number);
}

const EndReason& first() {
    while (!first_known.load()) sleep_ms(1);
    return first_end;
}

// What is left of the hand-back, with async-signal-safe calls only, then
// the exit of the first end.
[[noreturn]] void finish() {
    EndReason late = first();
    late.signal_safe_only = true;
    // Only the whole hand-back, the first end's, tells that it succeeded.
    if (EndingHost* host = ending_host.load()) host->hand_back(late);
    exit_as(first());
}

void finish_at_deadline() {
    for (int left; (left = end_left_ms()) > 0;) sleep_ms(left);
    finish();
}

void on_deadline(int) { finish(); }

// The deadline of an end that begins in a signal handler or a crash, where
// no thread can be started: a timer made beforehand, since only arming one
// is async-signal-safe, with SIGALRM's handler finishing the end.
timer_t deadline_timer{};
std::atomic<bool> deadline_timer_made{false};

void make_deadline_timer() {
    if (deadline_timer_made.load()) return;
    sigevent on_expiry{};
    on_expiry.sigev_notify = SIGEV_SIGNAL;
    on_expiry.sigev_signo = SIGALRM;
    if (::timer_create(CLOCK_MONOTONIC, &on_expiry, &deadline_timer) == 0) deadline_timer_made.store(true);
}

void arm_deadline_timer(std::int64_t deadline) {
    struct sigaction expiry {};
    expiry.sa_handler = on_deadline;
    expiry.sa_flags = SA_ONSTACK;
    sigemptyset(&expiry.sa_mask);
    ::sigaction(SIGALRM, &expiry, nullptr);
    if (deadline_timer_made.load()) {
        itimerspec at{};
        at.it_value.tv_sec = static_cast<time_t>(deadline / 1000);
        at.it_value.tv_nsec = static_cast<long>(deadline % 1000) * 1'000'000;
        if (::timer_settime(deadline_timer, TIMER_ABSTIME, &at, nullptr) == 0) return;
    }
    // Without the timer: the interval timer, a plain system call too.
    itimerval in{};
    in.it_value.tv_sec = end_bound_ms / 1000;
    in.it_value.tv_usec = (end_bound_ms % 1000) * 1000;
    ::setitimer(ITIMER_REAL, &in, nullptr);
}

}  // namespace

void set_ending_host(EndingHost* host) {
    make_deadline_timer();
    ending_host.store(host);
}

int end_left_ms() {
    const std::int64_t deadline = deadline_ms.load();
    if (deadline == 0) return 0;
    const std::int64_t left = deadline - now_ms();
    return left > 0 ? static_cast<int>(left) : 0;
}

void end(EndReason reason) {
    if (end_begun.exchange(true)) {
        // Another end runs. On its own thread (a crash inside the hand-back)
        // it is finished at once; elsewhere it is given until the deadline.
        if (owner_thread.load() != this_thread_id()) {
            first();
            finish_at_deadline();
        }
        finish();
    }
    owner_thread.store(this_thread_id());
    first_end = reason;
    const std::int64_t deadline = now_ms() + end_bound_ms;
    deadline_ms.store(deadline);
    set_hand_back_deadline(deadline);
    first_known.store(true);
    // The deadline holds whatever the hand-back waits for.
    if (reason.signal_safe_only) {
        arm_deadline_timer(deadline);
    } else {
        start_thread("glyphpad-end", finish_at_deadline).detach();
    }
    hand_back(ending_host.load(), reason);
    exit_as(reason);
}

}  // namespace glyphpad
