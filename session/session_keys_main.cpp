// glyphpad-session-keys [PROGRAM [ARGUMENT...]]: the X session's guard on
// the X server's own keys (Ctrl+Alt+F1 to F12 switch to a text console,
// Ctrl+Alt+Backspace where the keymap has it ends the server, and the
// server's private keys break grabs). glyphpad-session x11 runs it.
//
//   alone      turns them off on every keyboard of the display in DISPLAY;
//              status 0 when none is left anywhere, else 1 with each
//              keyboard said on standard error.
//   PROGRAM    keeps them off while PROGRAM runs: a watcher of the
//              display's keyboards is forked, and once it has turned them
//              off on every keyboard there is, this process becomes
//              PROGRAM (same process, same session, the launcher's child).
//              The watcher turns them off on each keyboard that comes
//              later, and on each keymap that replaces one, and says on
//              standard error which it could not change.
//
// The watcher is PROGRAM's child with PROGRAM's end as its parent-death
// signal: it ends with the toy, however the toy ends, and needs nothing of
// the launcher. Between the server's notices it waits on the connection.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "session/keyboard_watch.hpp"

namespace {

constexpr const char* me = "glyphpad-session-keys";

void say(const std::string& what) { std::fprintf(stderr, "%s: %s\n", me, what.c_str()); }

int turn_off_once() {
    std::string why_not;
    auto watch = glyphpad::session::KeyboardWatch::open(nullptr, why_not);
    if (!watch) {
        say(why_not);
        return 1;
    }
    return watch->turn_off_everywhere(me) ? 0 : 1;
}

// In the forked child: ready written once every keyboard there is has been
// seen to, then the watch until the parent (by then the program) ends.
[[noreturn]] void watch(pid_t program, int ready) {
    ::signal(SIGTERM, SIG_DFL);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != program) ::_exit(0);  // the parent is gone already
    std::string why_not;
    auto keyboards = glyphpad::session::KeyboardWatch::open(nullptr, why_not);
    if (!keyboards) {
        say(why_not);
        ::_exit(1);
    }
    keyboards->turn_off_everywhere(me);
    const char byte = 'r';
    while (::write(ready, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(ready);
    keyboards->keep_off(me);
}

int keep_off_while(char** program) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        say(std::string("no pipe: ") + std::strerror(errno));
        return 1;
    }
    const pid_t self = ::getpid();
    const pid_t watcher = ::fork();
    if (watcher < 0) {
        say(std::string("no watcher of the keyboards: ") + std::strerror(errno));
        return 1;
    }
    if (watcher == 0) {
        ::close(ready[0]);
        watch(self, ready[1]);
    }
    ::close(ready[1]);
    char byte = 0;
    ssize_t got;
    while ((got = ::read(ready[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    if (got != 1) {  // the watcher has said why
        ::waitpid(watcher, nullptr, 0);
        return 1;
    }
    ::execv(program[0], program);
    say(std::string("cannot run ") + program[0] + ": " + std::strerror(errno));
    return 127;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) return turn_off_once();
    if (argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s [PROGRAM [ARGUMENT...]]\n", me);
        return 2;
    }
    return keep_off_while(argv + 1);
}
