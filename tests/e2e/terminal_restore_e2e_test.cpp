// Every way out hands the terminal back as it was: its modes, the cursor,
// the keyboard protocols and the attributes; and what is on the screen stays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "tests/e2e/e2e_support.hpp"

namespace glyphpad::testing::e2e {
namespace {

using Options = PtySession::Options;

struct WayOut {
    const char* name;
    std::function<std::unique_ptr<PtySession>(ScratchDir&)> start;
    // Whether the program takes keys from the terminal, so that one can be
    // painted before leaving.
    bool takes_keys;
    std::function<void(PtySession&)> leave;
    int status;
    // Whether a report may be on the screen after the legend.
    bool reports_on_screen;
};

void PrintTo(const WayOut& way, std::ostream* out) { *out << way.name; }

std::unique_ptr<PtySession> plain(ScratchDir&) { return std::make_unique<PtySession>(glyphpad_path(), Options{}); }

std::unique_ptr<PtySession> capturing(ScratchDir&) {
    return std::make_unique<PtySession>(glyphpad_path(), capturing_output());
}

std::unique_ptr<PtySession> with_redirected_input(ScratchDir&) {
    return std::make_unique<PtySession>(glyphpad_path(), with_input("Ab"));
}

std::unique_ptr<PtySession> stdin_held_open(ScratchDir& dir) { return start_with_stdin_held_open(dir); }
std::unique_ptr<PtySession> stdout_closed(ScratchDir& dir) { return start_with_stdout_closed(dir); }
// The test build, which fails on Shift+F12.
std::unique_ptr<PtySession> failing(ScratchDir&) {
    return std::make_unique<PtySession>(glyphpad_test_build_path(), failing_on_shift_f12());
}
std::unique_ptr<PtySession> failing_with_stdout_closed(ScratchDir& dir) {
    return start_with_stdout_closed(dir, failing_on_shift_f12(), glyphpad_test_build_path());
}

std::function<void(PtySession&)> stop_and_press(std::string key, int prompt_row) {
    return [key, prompt_row](PtySession& s) {
        s.send(key);
        ASSERT_TRUE(s.wait_for_row(prompt_row, prompt)) << dump(s.screen());
        ASSERT_TRUE(press_until_exit(s));
    };
}

std::function<void(PtySession&)> type(std::string key) {
    return [key](PtySession& s) { s.send(key); };
}

std::function<void(PtySession&)> signal_from_outside(int signal) {
    return [signal](PtySession& s) { ASSERT_EQ(::kill(s.pid(), signal), 0); };
}

std::function<void(PtySession&)> nothing() {
    return [](PtySession&) {};
}

const std::string break_key(keys::ctrl_pause);
const std::string shift_f12(keys::shift_f12);

// After a glyph in the first slot the cursor is on row 8: a break's report
// goes there and its prompt on row 9; a failure's report, after a line end,
// on rows 9 and 10 and its prompt on row 12.
const WayOut ways_out[] = {
    {"break_stop_and_a_key", plain, true, stop_and_press(break_key, 9), exit_status(0), true},
    {"failure_stop_and_a_key", failing, true, stop_and_press(shift_f12, 12), exit_status(0), true},
    {"end_of_redirected_input", with_redirected_input, false, nothing(), exit_status(0), false},
    {"break_with_redirected_input", stdin_held_open, false, type(break_key), exit_status(0), true},
    {"break_with_captured_output", capturing, true, type(break_key), exit_status(0), false},
    {"break_with_stdout_closed", stdout_closed, true, type(break_key), exit_status(0), false},
    {"failure_with_stdout_closed", failing_with_stdout_closed, true, type(shift_f12), exit_status(0), false},
    {"sigterm", plain, true, signal_from_outside(SIGTERM), killed_by(SIGTERM), false},
    {"sigint", plain, true, signal_from_outside(SIGINT), killed_by(SIGINT), false},
    {"sigquit", plain, true, signal_from_outside(SIGQUIT), killed_by(SIGQUIT), false},
    {"sighup", plain, true, signal_from_outside(SIGHUP), killed_by(SIGHUP), false},
    {"sigsegv", plain, true, signal_from_outside(SIGSEGV), killed_by(SIGSEGV), false},
    {"sigabrt", plain, true, signal_from_outside(SIGABRT), killed_by(SIGABRT), false},
};

class Restore : public ::testing::TestWithParam<WayOut> {};

TEST_P(Restore, HandsTheTerminalBackAsItWasAndLeavesTheScreen) {
    const WayOut& way = GetParam();
    const termios before = fresh_pty_modes();
    ScratchDir dir;
    std::unique_ptr<PtySession> s = way.start(dir);
    ASSERT_TRUE(legend_shown(*s));
    if (way.takes_keys) {
        ASSERT_TRUE(paints(*s, "A", 0, glyph_A));
    }

    way.leave(*s);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(exits_with(*s, way.status));

    EXPECT_TRUE(same_modes(before, s->modes()));
    const VtermScreen& screen = s->screen();
    EXPECT_TRUE(screen.cursor_visible());
    const std::string& bytes = s->terminal_bytes();
    // What was asked for at the start is undone at the end: keypad transmit
    // mode, and modifyOtherKeys, which this terminal (one that answers the
    // device attributes but not kitty's query) was asked for.
    for (auto [request, undo] : {std::pair{"\x1b[?1h\x1b=", "\x1b[?1l\x1b>"}, std::pair{"\x1b[>4;2m", "\x1b[>4m"}}) {
        const std::size_t asked = bytes.find(request);
        ASSERT_NE(asked, std::string::npos) << "never asked for " << request + 1;
        EXPECT_NE(bytes.find(undo, asked), std::string::npos) << "never undid " << request + 1;
    }
    EXPECT_EQ(bytes.find("\x1b[>3u"), std::string::npos) << "kitty's protocol asked of a terminal that does not speak it";
    EXPECT_TRUE(last_sgr_resets(bytes)) << "the attributes are left set";

    // No alternate screen: the picture stays after the end.
    for (const char* alternate : {"\x1b[?1049h", "\x1b[?1047h", "\x1b[?47h"})
        EXPECT_EQ(bytes.find(alternate), std::string::npos);
    if (way.takes_keys) {
        // Its last row may hold a report by now.
        const int rows = way.reports_on_screen ? 7 : 8;
        for (int r = 0; r < rows; ++r) EXPECT_EQ(slot_row(screen, 0, r), glyph_row(glyph_A, r)) << dump(screen);
    } else {
        EXPECT_EQ(trim_right(screen.row_text(1)), "Home=Top") << dump(screen);
    }
    if (!way.reports_on_screen) {
        EXPECT_EQ(trim_right(screen.row_text(9)), "Hit key!") << dump(screen);
        for (int row = 10; row <= 25; ++row) EXPECT_EQ(trim_right(screen.row_text(row)), "") << "row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(WaysOut, Restore, ::testing::ValuesIn(ways_out),
                         [](const auto& info) { return std::string(info.param.name); });

struct HangUpCase {
    const char* name;
    std::function<void(PtySession&)> before;
};

void PrintTo(const HangUpCase& c, std::ostream* out) { *out << c.name; }

class HangUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(HangUp, TheProgramEndsWhenTheTerminalGoes) {
    PtySession s(glyphpad_path(), {});
    ASSERT_TRUE(legend_shown(s));
    ASSERT_TRUE(paints(s, "A", 0, glyph_A));
    GetParam().before(s);
    if (::testing::Test::HasFatalFailure()) return;

    // The master closed, as when the terminal window goes away. Put in its
    // place, /dev/null keeps the session's descriptor number taken.
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null, 0);
    ASSERT_GE(::dup2(null, s.master_fd()), 0);
    ::close(null);

    std::optional<int> status = s.wait_exit();
    ASSERT_TRUE(status) << "still running after the hang-up, in state " << process_state(s.pid());
    EXPECT_TRUE((WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP) || (WIFEXITED(*status) && WEXITSTATUS(*status) == 0))
        << describe_status(*status);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, HangUp,
    ::testing::Values(HangUpCase{"waiting_for_a_key", [](PtySession&) {}},
                      HangUpCase{"at_the_stop_prompt",
                                 [](PtySession& s) {
                                     s.send(keys::ctrl_pause);
                                     ASSERT_TRUE(s.wait_for_row(9, prompt)) << dump(s.screen());
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });


// The terminal takes no output (XOFF, a stalled connection) and the program
// sleeps in a write to it: a signal from outside still ends it at once, with
// the terminal's modes given back.
TEST(OutsideSignals, EndTheProgramAtOnceWhileItsOutputIsStopped) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        const termios before = fresh_pty_modes();
        PtySession s(glyphpad_path(), {});
        ASSERT_TRUE(legend_shown(s));
        OutputHold hold(s);
        // Enough glyphs to fill what the terminal buffers.
        s.send(std::string(30, '#'));
        ASSERT_TRUE(wait_main_thread_writing(s.pid())) << "never blocked in a write";

        ASSERT_EQ(::kill(s.pid(), signal), 0);
        const std::optional<int> status = s.wait_exit(std::chrono::seconds(1));
        ASSERT_TRUE(status) << "still running a second after the signal, in state " << process_state(s.pid());
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal) << describe_status(*status);
        EXPECT_TRUE(same_modes(before, s.modes()));
    }
}

// SIGTERM at any moment while a child mashes keys: whatever the program
// thread was doing, no frame follows the hand-back, and the shell gets the
// terminal as it was: its attributes, the cursor shown, its own modes (a
// line it writes starts in column 1).
TEST(OutsideSignals, ASignalAtAnyMomentWhileKeysStreamInLeavesNothingOfTheToyBehind) {
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string keys = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int run = 0; run < 50; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const termios before = fresh_pty_modes();
        PtySession s(glyphpad_path(), {});
        ASSERT_TRUE(legend_shown(s));
        TerminalInputWatch shell(s);
        const auto moment = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 150'000);
        for (std::size_t i = 0; std::chrono::steady_clock::now() < moment; ++i) {
            s.send(keys.substr(i % keys.size(), 1));
            s.pump();
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        }
        ASSERT_EQ(::kill(s.pid(), SIGTERM), 0);
        ASSERT_TRUE(exits_with(s, killed_by(SIGTERM)));
        EXPECT_TRUE(same_modes(before, s.modes()));
        s.pump();
        const std::string& bytes = s.terminal_bytes();
        // The hand-back's undos, whatever their order; nothing after them.
        std::size_t hand_back_end = 0;
        for (std::string_view undo : {"\x1b[>4m", "\x1b[?1l\x1b>", "\x1b[0m\x1b[?25h"}) {
            const std::size_t at = bytes.rfind(undo);
            ASSERT_NE(at, std::string::npos) << "never undid " << undo.substr(1);
            hand_back_end = std::max(hand_back_end, at + undo.size());
        }
        EXPECT_EQ(bytes.substr(hand_back_end), "") << "written after the hand-back";
        ASSERT_TRUE(written_afterwards_looks_plain(s, shell));
    }
}

// The orderly end writes its bytes to a terminal that stalls for a moment,
// and a signal comes meanwhile: the end goes on as it began, every undo
// byte arrives before the terminal's own modes come back, and the exit
// status is the orderly end's.
TEST(OutsideSignals, ASignalDuringTheOrderlyEndLetsItFinish) {
    const termios before = fresh_pty_modes();
    PtySession s(glyphpad_path(), {});
    ASSERT_TRUE(legend_shown(s));
    ASSERT_TRUE(paints(s, "A", 0, glyph_A));
    s.send(keys::ctrl_pause);
    ASSERT_TRUE(s.wait_for_row(9, prompt)) << dump(s.screen());
    // Past the prompt's pause, which drops the keys of its first moments.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const std::size_t prompt_at = s.terminal_bytes().size();
    {
        OutputHold stall(s);
        s.send("x");
        ASSERT_TRUE(wait_main_thread_waiting_to_write(s.pid())) << "the end never wrote";
        ASSERT_EQ(::kill(s.pid(), SIGTERM), 0);
        // A stall well within the 100 ms the terminal is given to take the bytes.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const termios meanwhile = s.modes();
        EXPECT_EQ(meanwhile.c_lflag & (ICANON | ECHO), 0u) << "the modes came back before the bytes";
        EXPECT_EQ(meanwhile.c_oflag & OPOST, 0u) << "the modes came back before the bytes";
    }
    ASSERT_TRUE(exits_with(s, exit_status(0)));
    EXPECT_TRUE(same_modes(before, s.modes()));
    const std::string written = s.terminal_bytes().substr(prompt_at);
    for (const char* undo : {"\x1b[>4m", "\x1b[?1l\x1b>", "\x1b[0m\x1b[?25h"})
        EXPECT_NE(written.find(undo), std::string::npos) << "never undid " << undo + 1;
    EXPECT_TRUE(s.screen().cursor_visible());
}

// Stopped from outside (SIGSTOP cannot be caught) while somebody else put the
// terminal back to cooked mode: on SIGCONT the program takes raw mode again
// and draws its whole picture anew.
TEST(OutsideSignals, ContinueAfterAStopPutsRawModeBackAndRedraws) {
    PtySession s(glyphpad_path(), {});
    ASSERT_TRUE(legend_shown(s));
    ASSERT_TRUE(paints(s, "A", 0, glyph_A));
    ASSERT_EQ(::kill(s.pid(), SIGSTOP), 0);
    ASSERT_TRUE(s.wait_for([&](const VtermScreen&) { return process_state(s.pid()) == 'T'; }));
    const termios cooked = fresh_pty_modes();
    ASSERT_EQ(::tcsetattr(s.master_fd(), TCSANOW, &cooked), 0);
    const std::size_t stopped_at = s.terminal_bytes().size();

    ASSERT_EQ(::kill(s.pid(), SIGCONT), 0);
    ASSERT_TRUE(s.wait_for([&](const VtermScreen&) {
        const termios now = s.modes();
        return (now.c_lflag & (ICANON | ECHO | ISIG)) == 0 && s.terminal_bytes().find("Hit key!", stopped_at) != std::string::npos;
    })) << "raw mode and the picture not back";
    EXPECT_TRUE(slot_shows(s.screen(), 0, glyph_A)) << dump(s.screen());
    // Ctrl+C is a key again, not the terminal's interrupt.
    EXPECT_TRUE(paints(s, "\x03", 1, glyph_heart));
}

}  // namespace
}  // namespace glyphpad::testing::e2e
