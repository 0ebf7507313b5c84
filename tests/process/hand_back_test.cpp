// The hand-back record: one list of undos, popped last change first, each
// once, also when a second path finishes what the first began; no change
// once the hand-back has begun. The one end of the process, with the status
// of the end that began first; and every thread's own signal stack.
#include "runtime/process/hand_back.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "runtime/process/process_end.hpp"
#include "runtime/process/signal_guard.hpp"
#include "runtime/process/thread_signal_stack.hpp"
#include "tests/process/pty_pair.hpp"

namespace glyphpad {
namespace {

using testing::PtyPair;

// What the calls among the undos saw, in the order they ran.
std::string seen;
const PtyPair* seen_pty = nullptr;

TEST(HandBack, PopsTheUndosLastChangeFirstWithTheBytesBeforeTheModesSetBeforeThem) {
    PtyPair pty;
    seen.clear();
    seen_pty = &pty;
    termios cooked{};
    ASSERT_EQ(::tcgetattr(pty.slave, &cooked), 0);
    HandBack record;
    ASSERT_TRUE(record.make(Undo::modes(pty.slave, cooked), [&] { pty.make_raw(); }));
    ASSERT_TRUE(record.push_undo(Undo::bytes(pty.slave, "<attributes>")));
    ASSERT_TRUE(record.push_undo(Undo::call([] { seen += seen_pty->canonical() ? "cooked " : "raw "; }, true)));
    ASSERT_TRUE(record.push_undo(Undo::bytes(pty.slave, "<keypad>")));
    ASSERT_FALSE(pty.canonical());

    EXPECT_TRUE(record.undo(true, pty.slave, "<final>"));
    EXPECT_TRUE(pty.canonical());
    EXPECT_EQ(seen, "raw ") << "the modes came back before an undo pushed after them";
    const std::string expected = "<final><keypad><attributes>";
    EXPECT_EQ(pty.read(expected.size()), expected);
    EXPECT_TRUE(record.undo(true, pty.slave, "")) << "nothing is left";
    EXPECT_EQ(pty.read(1, std::chrono::milliseconds(100)), "") << "an undo was taken twice";
}

// A crash inside the hand-back, or the end's deadline, finishes the same
// hand-back where the first path left it: each undo is taken once.
HandBack* reentered = nullptr;

TEST(HandBack, ASecondPathFinishesTheSameHandBackTakingEachUndoOnce) {
    seen.clear();
    HandBack record;
    reentered = &record;
    record.push_undo(Undo::call([] { seen += "first "; }, true));
    record.push_undo(Undo::call(
        [] {
            seen += "crash ";
            reentered->undo(false);
        },
        true));
    record.push_undo(Undo::call([] { seen += "last "; }, true));
    record.undo(true);
    EXPECT_EQ(seen, "last crash first ");
}

// A second path that comes while the first is still taking an undo (the
// deadline's, on another thread, while the first writes to a slow
// terminal) finds nothing left to claim; with no end's deadline to wait
// until, it must not report the hand-back done.
TEST(HandBack, ASecondPathDoesNotReportSuccessWhileTheFirstStillTakesAnUndo) {
    static std::promise<void> taking;
    static std::promise<void> release;
    static std::atomic<int> taken{0};
    taking = {};
    release = {};
    taken.store(0);
    HandBack record;
    record.push_undo(Undo::call([] { ++taken; }, true));
    record.push_undo(Undo::call(
        [] {
            taking.set_value();
            release.get_future().wait();
            ++taken;
        },
        true));
    auto first = std::async(std::launch::async, [&] { return record.undo(true); });
    taking.get_future().wait();
    EXPECT_FALSE(record.undo(false)) << "success reported with an undo not taken yet";
    release.set_value();
    EXPECT_TRUE(first.get());
    EXPECT_EQ(taken.load(), 2) << "each undo once";
    EXPECT_TRUE(record.undo(false)) << "every undo is taken now";
}

// A crash inside a change, or a signal's hand-back while a change is being
// made, does not spend the end's half second on the guard: the guard held
// by the crashing thread itself is not waited for (that change goes no
// further), and one another thread keeps (stopped, say) only briefly.
TEST(HandBack, ACrashOrASignalInsideAChangeHandsBackWithoutWaitingLongForTheGuard) {
    static int undone;
    static HandBack* record;
    static bool reported;
    static std::chrono::steady_clock::duration spent;
    const auto hand_back_now = [] {
        const auto start = std::chrono::steady_clock::now();
        reported = record->undo(false);
        spent = std::chrono::steady_clock::now() - start;
    };
    for (const bool on_the_holding_thread : {true, false}) {
        SCOPED_TRACE(on_the_holding_thread ? "the holding thread" : "another thread");
        undone = 0;
        reported = false;
        HandBack here;
        record = &here;
        std::promise<void> holding;
        std::promise<void> release;
        std::thread holder([&] {
            EXPECT_TRUE(record->make(Undo::call([] { ++undone; }, true), [&] {
                if (on_the_holding_thread) return hand_back_now();
                holding.set_value();
                release.get_future().wait();
            }));
        });
        if (!on_the_holding_thread) {
            holding.get_future().wait();
            hand_back_now();
            release.set_value();
        }
        holder.join();
        EXPECT_TRUE(reported);
        EXPECT_EQ(undone, 1) << "the change's own undo is on the list";
        // The wait is HandBack::guard_wait_ms at most; a second's spin, or
        // a wait for the holder, would show far above this bound however
        // loaded the machine.
        EXPECT_LT(spent, std::chrono::milliseconds(end_bound_ms / 2))
            << std::chrono::duration_cast<std::chrono::milliseconds>(spent).count() << " ms";
    }
}

TEST(HandBack, NoChangeIsMadeOnceTheHandBackHasBegun) {
    HandBack record;
    int changes = 0;
    EXPECT_TRUE(record.make(Undo::ioctl(-1, 0, 0), [&] { ++changes; }));
    EXPECT_TRUE(record.redo([&] { ++changes; }));
    record.begin();
    EXPECT_FALSE(record.make(Undo::ioctl(-1, 0, 0), [&] { ++changes; }));
    EXPECT_FALSE(record.redo([&] { ++changes; }));
    EXPECT_FALSE(record.push_undo(Undo::bytes(-1, "x")));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(record.count(), 1);
}

TEST(HandBack, CallsThatAreNotCrashSafeRunOnlyOnTheOrderlyPath) {
    static int safe = 0;
    static int unsafe = 0;
    for (bool orderly : {false, true}) {
        safe = unsafe = 0;
        HandBack record;
        record.push_undo(Undo::call([] { ++safe; }, true));
        record.push_undo(Undo::call([] { ++unsafe; }, false));
        record.undo(orderly);
        EXPECT_EQ(safe, 1);
        EXPECT_EQ(unsafe, orderly ? 1 : 0);
    }
}

// --- the one end ---

int report_pipe = -1;

void report(const char* text) { [[maybe_unused]] ssize_t n = ::write(report_pipe, text, std::strlen(text)); }

// A host whose hand-back takes `ms` (forever when negative) and reports how
// it went.
class SlowHost final : public EndingHost {
public:
    explicit SlowHost(int ms) : ms_(ms) {}
    bool hand_back(const EndReason& reason) override {
        if (reason.signal_safe_only) {
            report("[finished late]");
            return true;
        }
        report("[begun]");
        if (ms_ < 0) for (;;) ::pause();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms_));
        report("[done]");
        return true;
    }
    void handed_back() override { report("[told]"); }

private:
    int ms_;
};

struct EndRun {
    int status;
    std::string reports;
    // When `[begun]` came in, if it did, and when the child was seen to end.
    std::optional<std::chrono::steady_clock::time_point> begun;
    std::chrono::steady_clock::time_point ended;
};

// `begin` in a child that reports to this process and then only waits for
// its end to come; what it reported and how it ended, or nothing when it
// could not be started or waited for.
std::optional<EndRun> run_in_child(const std::function<void()>& begin) {
    int ends[2];
    if (::pipe(ends) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(ends[0]);
        report_pipe = ends[1];
        begin();
        for (;;) ::pause();
    }
    ::close(ends[1]);
    EndRun run{};
    char got[256];
    for (ssize_t n; (n = ::read(ends[0], got, sizeof got)) > 0;) {
        run.reports.append(got, static_cast<std::size_t>(n));
        if (!run.begun && run.reports.find("[begun]") != std::string::npos) run.begun = std::chrono::steady_clock::now();
    }
    ::close(ends[0]);
    if (::waitpid(child, &run.status, 0) != child) return std::nullopt;
    run.ended = std::chrono::steady_clock::now();
    return run;
}

// In a child: `host` set, the end begun by `first` on a thread of its own,
// `second` from this thread 20 ms later.
EndRun run_ends(int hand_back_ms, EndReason first, std::optional<EndReason> second) {
    const auto run = run_in_child([&] {
        static SlowHost host(hand_back_ms);
        set_ending_host(&host);
        std::thread([first] { end(first); }).detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (second) end(*second);
    });
    EXPECT_TRUE(run) << "the child could not be started";
    return run.value_or(EndRun{});
}

TEST(ProcessEnd, ASecondEndLetsTheFirstFinishAndTheFirstsStatusHolds) {
    const EndRun run = run_ends(150, EndReason::stop(), EndReason::outside_signal(SIGTERM));
    EXPECT_EQ(run.reports, "[begun][done][told]");
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "status " << run.status;

    const EndRun signalled = run_ends(50, EndReason::outside_signal(SIGTERM), EndReason::stop());
    EXPECT_EQ(signalled.reports, "[begun][done][told]");
    EXPECT_TRUE(WIFSIGNALED(signalled.status) && WTERMSIG(signalled.status) == SIGTERM) << "status " << signalled.status;
}

// A host whose own record is the hand-back: the orderly end's first, the
// deadline's what is left.
class RecordHost final : public EndingHost {
public:
    bool hand_back(const EndReason& reason) override { return record.undo(!reason.signal_safe_only); }
    HandBack record;
};

std::atomic<bool> deadline_took_its_undo{false};

// When the end's deadline finishes what the first path left, and the first
// path then finds nothing more to claim, it waits for the deadline's undo
// rather than end the process in the middle of it.
TEST(ProcessEnd, TheFirstPathWaitsForAnUndoTheDeadlineIsStillTaking) {
    const auto run = run_in_child([] {
        static RecordHost host;
        set_ending_host(&host);
        // Taken at the deadline, and slow (as the bytes of a terminal that
        // takes them late).
        host.record.push_undo(Undo::call(
            [] {
                deadline_took_its_undo.store(true);
                const timespec slow{0, 10'000'000};
                ::nanosleep(&slow, nullptr);
                report("[taken at the deadline]");
            },
            true));
        // The first path's, which lasts until the deadline takes the other.
        host.record.push_undo(Undo::call(
            [] {
                while (!deadline_took_its_undo.load()) {
                    const timespec ms{0, 1'000'000};
                    ::nanosleep(&ms, nullptr);
                }
            },
            true));
        std::thread([] { end(EndReason::stop()); }).detach();
    });
    ASSERT_TRUE(run) << "the child could not be started";
    EXPECT_EQ(run->reports, "[taken at the deadline]") << "the process ended in the middle of an undo";
    EXPECT_TRUE(WIFEXITED(run->status) && WEXITSTATUS(run->status) == 0) << "status " << run->status;
}

TEST(ProcessEnd, AHandBackThatNeverEndsIsFinishedAtTheDeadline) {
    const auto start = std::chrono::steady_clock::now();
    const EndRun run = run_ends(-1, EndReason::no_surface(), std::nullopt);
    // Waited for, not skipped; the deadline's own timer may round its
    // last step down by a fraction of a millisecond.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(end_bound_ms / 2));
    EXPECT_EQ(run.reports, "[begun][finished late]");
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << "status " << run.status;
}

// A host whose hand-back never returns, on any path; what is left of it,
// at the deadline, is reported.
class NeverEndingHost final : public EndingHost {
public:
    bool hand_back(const EndReason&) override {
        if (calls_.fetch_add(1) > 0) {
            report("[finished late]");
            return true;
        }
        report("[begun]");
        for (;;) ::pause();
    }

private:
    std::atomic<int> calls_{0};
};

void end_in_handler(int signal) { end(EndReason::outside_signal(signal, true)); }

struct DeadlineCase {
    const char* path;
    void (*begin_the_end)();
    bool signalled;  // dies of `number`; else exits with it
    int number;
    bool in_a_handler;
};

// Every path to the end is finished at the same deadline: the program's own
// end (on a thread of its own, as a window with nothing to draw on ends),
// an end begun in a signal's handler, a crash.
TEST(ProcessEnd, EveryEndIsFinishedAtTheDeadlineWhenTheHandBackNeverEnds) {
    const DeadlineCase cases[] = {
        {"orderly", [] { std::thread([] { end(EndReason::no_surface()); }).detach(); }, false, 1, false},
        {"in a signal handler",
         [] {
             struct sigaction action {};
             action.sa_handler = end_in_handler;
             sigemptyset(&action.sa_mask);
             ::sigaction(SIGTERM, &action, nullptr);
             ::raise(SIGTERM);
         },
         true, SIGTERM, true},
        {"crash",
         [] {
             install_signal_guard();
             ::raise(SIGSEGV);
         },
         true, SIGSEGV, true},
    };
    for (const DeadlineCase& c : cases) {
        SCOPED_TRACE(c.path);
#ifdef GLYPHPAD_THREAD_SANITIZED
        // ThreadSanitizer runs a handler with every signal blocked: the
        // deadline's signal would never come.
        if (c.in_a_handler) continue;
#endif
        const auto run = run_in_child([&] {
            static NeverEndingHost host;
            set_ending_host(&host);
            c.begin_the_end();
        });
        ASSERT_TRUE(run) << "the child could not be started";
        EXPECT_EQ(run->reports, "[begun][finished late]");
        const int status = run->status;
        if (c.signalled)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.number) << "status " << status;
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.number) << "status " << status;
        ASSERT_TRUE(run->begun);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(run->ended - *run->begun);
        // Waited for, not skipped (the timer may round its last step down).
        EXPECT_GE(took.count(), end_bound_ms / 2) << took.count() << " ms";
        // The deadline is half a second; the exit after it and a loaded
        // machine's scheduling add milliseconds. 900 leaves room for them
        // and stays well below the second that a timer of a second's
        // resolution (alarm) gives.
        EXPECT_LT(took.count(), 900) << took.count() << " ms";
    }
}

#ifndef GLYPHPAD_SANITIZED
int restored_pipe = -1;

class CrashWitness final : public EndingHost {
public:
    bool hand_back(const EndReason&) override {
        [[maybe_unused]] ssize_t n = ::write(restored_pipe, "handed back", 11);
        return true;
    }
};

volatile int never = -1;

int overflow(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth == never) return 0;
    return overflow(depth + 1) + frame[0];
}
#endif

// A stack overflow on a thread the program started still runs the crash
// handler, which hands back: the thread has a signal stack of its own.
TEST(ThreadSignalStack, AStackOverflowOnAProgramThreadStillHandsBack) {
#ifdef GLYPHPAD_SANITIZED
    GTEST_SKIP() << "the sanitizers handle stack overflows themselves";
#else
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ends[0]);
        restored_pipe = ends[1];
        install_signal_guard();
        static CrashWitness witness;
        set_ending_host(&witness);
        start_thread("overflowing", [] { overflow(0); }).join();
        ::_exit(0);
    }
    ::close(ends[1]);
    char got[32] = {};
    std::size_t length = 0;
    for (ssize_t n; (n = ::read(ends[0], got + length, sizeof got - 1 - length)) > 0;) length += static_cast<std::size_t>(n);
    ::close(ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << "status " << status;
    EXPECT_STREQ(got, "handed back");
#endif
}

}  // namespace
}  // namespace glyphpad
