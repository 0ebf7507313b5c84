// The terminal as the program takes it over: raw input, unambiguous key
// reports, and everything needed to hand it back, also from a signal handler.
#pragma once

#include <string_view>

namespace glyphpad {

class TerminalSession {
public:
    // Opens the controlling terminal (or standard input or output when that
    // is a terminal); false when there is none.
    bool open();
    int fd() const;

    // Raw input: no echo, no line editing, no signal keys, no flow control,
    // no CR/NL translation; raw output. Asks for unambiguous key reports.
    void take_over();
    // Raw mode again, after somebody else changed it (a stop and continue).
    void reapply_raw_mode();

    // Hands the terminal back: its modes first, then `final_bytes` and the
    // undoing of the key report requests. Safe to call more than once; only
    // the first call acts.
    void restore(std::string_view final_bytes);
};

// Only async-signal-safe calls: for the crash path.
void restore_terminal_from_signal();

}  // namespace glyphpad
