// What the end-to-end tests share: the glyphs they look for, the keys they
// type, and ways to look at the running program from outside.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tests/terminal/pty_session.hpp"
#include "tests/terminal/vterm_screen.hpp"

namespace glyphpad::testing::e2e {

// An 8x8 glyph: eight row bytes, the top row in the highest byte, bit 7 of
// each the leftmost cell.
using Glyph = std::uint64_t;

inline constexpr Glyph glyph_blank = 0;                     // codes 0 and 32
inline constexpr Glyph glyph_heart = 0x6CFEFEFE7C381000;    // code 3
inline constexpr Glyph glyph_28 = 0x0000C0C0C0FE0000;       // 28, Ctrl+\'s
inline constexpr Glyph glyph_A = 0x3078CCCCFCCCCC00;        // 65
inline constexpr Glyph glyph_a = 0x0000780C7CCC7600;        // 97
inline constexpr Glyph glyph_b = 0xE060607C6666DC00;        // 98
inline constexpr Glyph glyph_brace = 0x1C3030E030301C00;    // 123 '{'
inline constexpr Glyph glyph_bar = 0x1818181818181818;      // 179
inline constexpr Glyph glyph_full = 0xFFFFFFFFFFFFFFFF;     // 219

namespace keys {
// Ctrl+\ as most terminals send it: glyph 28, and the break only when held.
inline constexpr std::string_view ctrl_backslash = "\x1c";
// Ctrl+Pause as kitty reports it: the break at once (decoded in every terminal).
inline constexpr std::string_view ctrl_pause = "\x1b[57362;5u";
inline constexpr std::string_view home = "\x1b[H";
inline constexpr std::string_view ctrl_home = "\x1b[1;5H";
inline constexpr std::string_view f1 = "\x1bOP";
inline constexpr std::string_view shift_f12 = "\x1b[24;2~";
}  // namespace keys

inline constexpr std::array<std::string_view, 9> legend = {
    "Home=Top", "", "CtrlHome", " = Quiet", "", "CtrlBrk", " = Stop", "", "Hit key!",
};
inline constexpr std::string_view prompt = "Hit any key to return to system";
inline constexpr int slots = 30;

// Options of one kind each.
inline PtySession::Options sized(int rows, int columns = 80) {
    PtySession::Options options;
    options.rows = rows;
    options.columns = columns;
    return options;
}
inline PtySession::Options with_environment(std::string entry) {
    PtySession::Options options;
    options.environment.push_back(std::move(entry));
    return options;
}
// For the test build: Shift+F12 then fails with "Illegal function call",
// the failure stop that no key of the installed toy reaches.
inline PtySession::Options failing_on_shift_f12(PtySession::Options options = {}) {
    options.environment.push_back("GLYPHPAD_TEST_REPORTED_CODE=136");
    return options;
}
inline PtySession::Options capturing_output() {
    PtySession::Options options;
    options.capture_output = true;
    return options;
}
inline PtySession::Options with_input(std::string text) {
    PtySession::Options options;
    options.input = std::move(text);
    return options;
}

// Row `r` (0-7) of a glyph: '#' for ink, ' ' for paper.
std::string glyph_row(Glyph glyph, int r);
// Row `r` of the glyph cells of `slot` on the screen, `shift` rows higher
// than the grid puts them (the view of rows 2-25 on a 24-row terminal).
std::string slot_row(const VtermScreen& screen, int slot, int r, int shift = 0);
bool slot_shows(const VtermScreen& screen, int slot, Glyph glyph, int shift = 0);
// The rows of the screen without their trailing blanks, numbered, for
// failure messages.
std::string dump(const VtermScreen& screen);
std::string trim_right(std::string text);

// The program has cleared the screen and shows its legend.
::testing::AssertionResult legend_shown(PtySession& session);
// Types `key` and waits until `slot` shows `glyph`.
::testing::AssertionResult paints(PtySession& session, std::string_view key, int slot, Glyph glyph);
// The program's wait status is `expected`.
::testing::AssertionResult exits_with(PtySession& session, int expected);
int exit_status(int code);
int killed_by(int signal);
std::string describe_status(int status);

// The modes of a pty nobody has changed yet: what the program's pty had
// before the program started.
termios fresh_pty_modes();
::testing::AssertionResult same_modes(const termios& expected, const termios& actual);
// The last SGR sequence in `bytes` (ESC [ ... m, not the private ESC [ > ... m
// ones) resets all attributes.
bool last_sgr_resets(std::string_view bytes);

// Holds the program's output back: its writes to the terminal block until
// release(), as when a terminal stops reading. With the program parked in
// such a write, keys typed meanwhile are all queued when it goes on.
class OutputHold {
public:
    explicit OutputHold(PtySession& session);
    ~OutputHold();
    OutputHold(const OutputHold&) = delete;
    OutputHold& operator=(const OutputHold&) = delete;
    void release();

private:
    int slave_ = -1;
};

// The program's terminal held open from the test's side as well, so that
// bytes typed into it after the program has ended stay there to be seen.
class TerminalInputWatch {
public:
    explicit TerminalInputWatch(PtySession& session);
    ~TerminalInputWatch();
    TerminalInputWatch(const TerminalInputWatch&) = delete;
    TerminalInputWatch& operator=(const TerminalInputWatch&) = delete;
    // What was typed into the terminal and nobody has read, as a shell
    // started next would read it.
    std::string unread();
    // Writes to the terminal as the shell that gets it back writes, in the
    // modes the program left.
    void write(std::string_view text);

private:
    int slave_ = -1;
};

// Text written to the terminal after the program has ended, as a shell
// would write it ("\n" then `text`): it starts in column 1 of a row, in the
// terminal's own attributes (not reverse, default colours), with the cursor
// shown.
::testing::AssertionResult written_afterwards_looks_plain(PtySession& session, TerminalInputWatch& shell,
                                                          std::string_view text = "after");

// The program's main thread sleeps in a write (to the held terminal).
bool wait_main_thread_writing(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// The program's main thread sleeps in a write, or in the wait for the
// terminal to take bytes that comes before a bounded write.
bool wait_main_thread_waiting_to_write(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Types `keys` and waits until the program has taken them in: its keyboard
// thread has woken, read them all and sleeps again, and so does every other
// thread (a woken one counts as running until it sleeps again).
bool type_and_wait(PtySession& session, std::string_view keys,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Types `key` again and again until the program ends (a stop's prompt drops
// the keys of its first moments); whether it ended. The default, Ctrl+Q, is
// an ordinary key to the program and, once the terminal's modes are back,
// swallowed by flow control: a key that comes after the end leaves no echo.
bool press_until_exit(PtySession& session, std::string_view key = "\x11",
                      std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Holds a key down as a terminal shows it: `report` now, then `repeat` (the
// same report where empty) after 500 ms, the keyboard's repeat delay, and
// every 50 ms until `held` has passed.
void hold_key(PtySession& session, std::string_view report,
              std::chrono::milliseconds held = std::chrono::milliseconds(2200), std::string_view repeat = {});

// The process's user and system CPU time in clock ticks, all threads.
long cpu_ticks(pid_t pid);
char process_state(pid_t pid);

// A temporary directory, removed with what it holds.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string make_fifo(const std::string& name);
    // An executable shell script of that body.
    std::string write_script(const std::string& name, const std::string& body);

private:
    std::string path_;
};

// Single-quoted for the shell.
std::string shell_quote(const std::string& text);

// The program with standard input a FIFO that it holds open itself: no key
// and no end ever comes from there.
std::unique_ptr<PtySession> start_with_stdin_held_open(ScratchDir& dir, PtySession::Options options = {});
// The program started by a job-control shell, as from an interactive one:
// in a process group of its own, in the foreground, its parent in the same
// session. (Started straight in the pty's new session, its group would be
// orphaned, and the kernel drops stop signals sent to such a group.) The
// session's process is the shell; the program is found by child_of().
std::unique_ptr<PtySession> start_under_job_control_shell(ScratchDir& dir, PtySession::Options options = {});
// The one child process of `parent`, once there is one; -1 if none came.
pid_t child_of(pid_t parent, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The program with standard output a pipe whose reading end is closed.
std::unique_ptr<PtySession> start_with_stdout_closed(ScratchDir& dir, PtySession::Options options = {},
                                                     const std::string& program = glyphpad_path());

}  // namespace glyphpad::testing::e2e
