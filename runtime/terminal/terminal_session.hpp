// The terminal as the program takes it over: raw input, keypad transmit
// mode, unambiguous key reports where the terminal speaks them, and
// everything needed to hand it back, also from a signal handler.
#pragma once

#include <string_view>

#include "runtime/terminal/terminal_description.hpp"

namespace glyphpad {

class TerminalSession {
public:
    // Opens the controlling terminal (or standard input or output when that
    // is a terminal); false when there is none.
    bool open();
    int fd() const;

    // Raw input: no echo, no line editing, no signal keys, no flow control,
    // no CR/NL translation; raw output; keypad transmit mode. Then, except
    // on the Linux console and dumb terminals, asks what the terminal speaks.
    // false when the terminal's modes cannot be read: then it is closed
    // again and there is no display.
    bool take_over(const TerminalDescription& description);
    // Whether take_over asked; the answer is then owed.
    bool asked() const;
    // Asks for unambiguous key reports in the form the terminal speaks:
    // kitty's protocol where it answered that query, else modifyOtherKeys.
    void request_key_reports(bool kitty);
    // Raw mode again, after somebody else changed it (a stop and continue).
    void reapply_raw_mode();

    // Hands the terminal back: its modes first (keys still unread are
    // dropped), then the undoing of what was asked for, and `final_bytes`.
    // Safe to call more than once; only the first call acts.
    void restore(std::string_view final_bytes);
};

// The hand-back for the crash path and the signals from outside, with only
// async-signal-safe calls: the modes at once, without waiting for output
// to drain, then the fixed restore bytes with at most 100 ms of waiting for
// a terminal that takes no output. It never takes a lock.
void restore_terminal_from_signal();

}  // namespace glyphpad
