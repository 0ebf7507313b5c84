// All of the process's signal handling. Signals from outside (TERM, INT,
// QUIT, HUP) and the terminal's news (WINCH, CONT) are blocked in every
// thread and read from a descriptor by the keyboard thread; crash signals
// hand the terminal back from their handler and then kill the process.
#pragma once

namespace glyphpad {

// Call before any thread starts. Returns the descriptor the outside signals
// are read from (-1 if that failed).
int install_signal_guard();

// Ends the process as `signal` would have ended it (the terminal already
// handed back).
[[noreturn]] void die_of_signal(int signal);

}  // namespace glyphpad
