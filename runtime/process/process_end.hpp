// The one way out of the process: every end (the program's stop, a signal
// from outside, a lost display or terminal, a window with nothing to draw
// on, a crash) goes through end(reason). The first end begins the hand-back
// and sets one deadline; the process then exits with the status of that
// first end, when the hand-back is done or at the deadline, whichever comes
// first. An end that comes while another runs (a signal during the orderly
// end) does not cut it short: it waits for it, and at the deadline finishes
// what is left of the same hand-back, with async-signal-safe calls only.
#pragma once

#include <cstdint>

namespace glyphpad {

struct EndReason {
    enum class Kind : std::uint8_t { stop, signal, lost, no_surface, crash };
    Kind kind = Kind::stop;
    // The exit status; for signal and crash the signal's number, which the
    // process then dies of.
    int number = 0;
    // Only async-signal-safe calls may hand back: in a signal handler, after
    // a crash, at the deadline.
    bool signal_safe_only = false;

    // The program's own stop (status 0).
    static EndReason stop() { return {Kind::stop, 0, false}; }
    // A signal from outside; `in_handler` when taken in its handler.
    static EndReason outside_signal(int signal, bool in_handler = false) { return {Kind::signal, signal, in_handler}; }
    // The display or terminal is gone (status 0).
    static EndReason lost() { return {Kind::lost, 0, false}; }
    // A window with nothing to draw on (status 1).
    static EndReason no_surface() { return {Kind::no_surface, 1, false}; }
    // A crash signal, or std::terminate (SIGABRT).
    static EndReason crash(int signal) { return {Kind::crash, signal, true}; }
};

// What the host of the process does at its end.
class EndingHost {
public:
    virtual ~EndingHost() = default;
    // Hands back what the host took over, on the thread that began the end
    // (a host whose undos belong to another thread passes them on and waits
    // for them until end_left_ms() runs out). With
    // reason.signal_safe_only, async-signal-safe calls only: then it may
    // also run beside another hand-back, to finish it. True when all of it
    // was handed back.
    virtual bool hand_back(const EndReason& reason) = 0;
    // After a hand-back that succeeded: whoever would hand back in the
    // process's place is told (the console's watchdog). async-signal-safe.
    virtual void handed_back() {}
};

// The host whose hand-back every end runs; set once, as it takes over (not
// in a signal handler: it also makes the timer of the deadline).
void set_ending_host(EndingHost* host);

// How long after the first end the process ends regardless, on every path:
// the program's stop, a signal whose handler began the end, a crash.
constexpr int end_bound_ms = 500;

// Ends the process (from any thread, and from signal handlers when the
// reason says so).
[[noreturn]] void end(EndReason reason);

// Milliseconds left until the deadline of the end that has begun (0 when it
// has passed or none has begun).
int end_left_ms();

}  // namespace glyphpad
