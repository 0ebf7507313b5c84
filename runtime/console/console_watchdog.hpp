// A small process that gives the Linux console back when the program dies of
// anything, SIGKILL included: a console left in raw keyboard mode cannot be
// typed on. The program forks it at start, before its first change and
// before any thread. The watchdog keeps no list of its own: every undo the
// program pushes onto its hand-back record is also sent here, as it is,
// over a socket, before the change is made. When the program's own
// hand-back has succeeded it says so, and the watchdog exits without
// touching the console. When the program ends without saying so, the
// watchdog pops the same undos, last change first, and exits.
#pragma once

#include <sys/types.h>

namespace glyphpad::console {

class ConsoleWatchdog {
public:
    ConsoleWatchdog() = default;
    ConsoleWatchdog(const ConsoleWatchdog&) = delete;
    ConsoleWatchdog& operator=(const ConsoleWatchdog&) = delete;
    // Without release(): lets the watchdog hand the console back, and waits
    // for it.
    ~ConsoleWatchdog();

    // Forks the watchdog for the console open as `console_fd`, whose device
    // is `console_path` (the watchdog opens it again when the descriptor it
    // holds was hung up, as happens when the dying program led the console's
    // session). False when it could not be started; the program still runs.
    bool start(int console_fd, const char* console_path);

    // Where the program sends its undos (HandBack::mirror_to); -1 before
    // start().
    int undo_socket() const { return socket_; }

    // The program has handed the console back itself: the watchdog exits
    // without touching the console, so nothing changed afterwards is undone.
    // Waits for it to end. Does nothing when it never started.
    // async-signal-safe.
    void release();

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int socket_ = -1;  // the program's end; the watchdog sees its close
};

}  // namespace glyphpad::console
