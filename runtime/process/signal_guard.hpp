// The process's signals, shared by every host: all of their handling and
// policy is here.
//
// Crash signals and std::terminate end the process through end() (see
// process_end.hpp), in their handler: the host's hand-back, then the death
// the signal would have been. Signals from outside (TERM, INT, QUIT, HUP)
// and a host's news signals (WINCH, CONT) are read from one descriptor by
// one thread, the signal reader, so that the program's thread never sees
// them: a signalfd while they are blocked in every thread, or else a pipe
// that their handlers write to. The reader ends the process through end()
// for the outside signals. Without a descriptor, their handlers do.
#pragma once

namespace glyphpad {

// Call before any thread starts; later calls change nothing. Returns the
// descriptor the outside and news signals are read from, -1 when there is
// none.
int install_signal_guard();

// The next signal waiting on the guard's descriptor (which polls readable),
// or 0 when none is.
int read_signal(int descriptor);

// Ends the process as `signal` would have ended it (with whatever was taken
// over already handed back).
[[noreturn]] void die_of_signal(int signal);

// What a host does on the news signals the reader takes from the
// descriptor. TERM, INT, QUIT and HUP from outside end the process, at once
// and with no report.
class SignalTarget {
public:
    virtual ~SignalTarget() = default;
    // SIGWINCH: the terminal's size may have changed.
    virtual void on_resize() {}
    // SIGCONT: whoever had the terminal meanwhile may have changed it.
    virtual void on_continue() {}
};

// Starts the signal reader, on a thread of its own, for `target` (which must
// live until the process ends). Once only; nothing without a descriptor.
void start_signal_reader(SignalTarget& target);

}  // namespace glyphpad
