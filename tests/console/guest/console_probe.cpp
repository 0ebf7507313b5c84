// The virtual PC's probe, built static and run by the guest's /init: reports
// the console's state on standard output (the serial line), switches VTs,
// dumps the screen memory, and plays the program that dies with the console
// in raw mode, to try the watchdog.
//
//   console_probe state DEV            kbmode=N leds=0xN kbled=0xNN active_vt=N
//   console_probe chvt N               vt_switch=ok|refused active_vt=N
//   console_probe vcsa DEV             the screen, in the format below
//   console_probe set-kbmode DEV N
//   console_probe beep DEV HZ MS       the speaker at 1193180 / (1193180 div HZ) Hz
//   console_probe watchdog-kill DEV    raw mode, watchdog, then SIGKILL
//   console_probe watchdog-release DEV raw mode, watchdog, hand-back, release,
//                                      then a later change the watchdog must keep
//   console_probe mark DEV VCSA TEXT   writes TEXT on the console as a shell's
//                                      output would be, then the attribute its
//                                      cells got: mark attr=0xNN (or mixed, missing)
//
// The screen format (one line each):
//   vcsa rows=R columns=C cursor_row=Y cursor_column=X   (1-based cursor)
//   vcsa-row NN HEX                                       (NN 01..R; HEX: char, attribute byte pairs)
//   vcsa-end
#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/console/console_watchdog.hpp"
#include "runtime/process/hand_back.hpp"

namespace {

using glyphpad::HandBack;
using glyphpad::Undo;
using glyphpad::console::ConsoleWatchdog;

int open_or_die(const char* path) {
    const int fd = ::open(path, O_RDWR | O_NOCTTY);
    if (fd < 0) {
        std::printf("probe-error open %s: %s\n", path, std::strerror(errno));
        std::exit(2);
    }
    return fd;
}

int active_vt() {
    const int fd = ::open("/dev/tty0", O_RDWR | O_NOCTTY);
    vt_stat stat{};
    const bool ok = fd >= 0 && ::ioctl(fd, VT_GETSTATE, &stat) == 0;
    if (fd >= 0) ::close(fd);
    return ok ? stat.v_active : -1;
}

int state(const char* path) {
    const int fd = open_or_die(path);
    int mode = -1;
    char leds = 0;
    char flags = 0;
    const bool ok = ::ioctl(fd, KDGKBMODE, &mode) == 0 && ::ioctl(fd, KDGETLED, &leds) == 0 &&
                    ::ioctl(fd, KDGKBLED, &flags) == 0;
    if (!ok) {
        std::printf("probe-error state %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    std::printf("kbmode=%d leds=0x%x kbled=0x%02x active_vt=%d\n", mode, leds & 0xff, flags & 0xff, active_vt());
    return 0;
}

int chvt(int vt) {
    const int fd = open_or_die("/dev/tty0");
    const bool asked = ::ioctl(fd, VT_ACTIVATE, vt) == 0;
    int active = active_vt();
    for (int i = 0; asked && active != vt && i < 100; ++i) {
        ::usleep(20000);
        active = active_vt();
    }
    std::printf("vt_switch=%s active_vt=%d\n", active == vt ? "ok" : "refused", active);
    return 0;
}

int vcsa(const char* path) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) {
        std::printf("probe-error open %s: %s\n", path, std::strerror(errno));
        return 2;
    }
    std::vector<unsigned char> bytes;
    unsigned char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    if (bytes.size() < 4) {
        std::printf("probe-error vcsa too short\n");
        return 1;
    }
    const int rows = bytes[0];
    const int columns = bytes[1];
    std::printf("vcsa rows=%d columns=%d cursor_row=%d cursor_column=%d\n", rows, columns, bytes[3] + 1, bytes[2] + 1);
    static constexpr char hex[] = "0123456789abcdef";
    for (int row = 0; row < rows; ++row) {
        std::string line = "vcsa-row ";
        line += static_cast<char>('0' + (row + 1) / 10);
        line += static_cast<char>('0' + (row + 1) % 10);
        line += ' ';
        for (int i = 0; i < 2 * columns; ++i) {
            const std::size_t at = 4 + static_cast<std::size_t>(row * 2 * columns + i);
            const unsigned char b = at < bytes.size() ? bytes[at] : 0;
            line += hex[b >> 4];
            line += hex[b & 15];
        }
        std::printf("%s\n", line.c_str());
    }
    std::printf("vcsa-end\n");
    return 0;
}

// Takes the console over as the console host does: a watchdog, then each
// change with its undo pushed onto `record`, which sends it to the watchdog.
int take_over(const char* path, ConsoleWatchdog& watchdog, HandBack& record, int& keyboard_mode) {
    const int fd = open_or_die(path);
    char flags = 0;
    termios saved{};
    if (::ioctl(fd, KDGKBMODE, &keyboard_mode) < 0 || ::ioctl(fd, KDGKBLED, &flags) < 0 || ::tcgetattr(fd, &saved) < 0) {
        std::printf("probe-error take-over %s: %s\n", path, std::strerror(errno));
        std::exit(1);
    }
    if (!watchdog.start(fd, path)) {
        std::printf("probe-error watchdog did not start\n");
        std::exit(1);
    }
    record.mirror_to(watchdog.undo_socket());
    record.make(Undo::ioctl(fd, VT_UNLOCKSWITCH, 0), [fd] { ::ioctl(fd, VT_LOCKSWITCH, 0); });
    record.make(Undo::modes(fd, saved), [fd, saved] {
        termios raw = saved;
        ::cfmakeraw(&raw);
        ::tcsetattr(fd, TCSANOW, &raw);
    });
    record.make(Undo::ioctl(fd, KDSKBMODE, static_cast<unsigned long>(keyboard_mode)),
                [fd] { ::ioctl(fd, KDSKBMODE, K_MEDIUMRAW); });
    record.make(Undo::ioctl(fd, KDSKBLED, static_cast<unsigned long>(flags)), [fd] { ::ioctl(fd, KDSKBLED, 0x07UL); });
    record.make(Undo::ioctl(fd, KDSETLED, 0xFFUL), [fd] { ::ioctl(fd, KDSETLED, 0x07UL); });
    record.push_undo(Undo::bytes(fd, "\033[0m\033[?25h"));
    if (::write(fd, "\033[?25l", 6) < 0) std::printf("probe-error cursor: %s\n", std::strerror(errno));
    // What the watchdog will have to undo.
    int mode = -1;
    char shown = 0;
    ::ioctl(fd, KDGKBMODE, &mode);
    ::ioctl(fd, KDGETLED, &shown);
    std::printf("taken over: kbmode=%d leds=0x%x\n", mode, shown & 0xff);
    return fd;
}

int watchdog_kill(const char* path) {
    static ConsoleWatchdog watchdog;
    static HandBack record;
    int keyboard_mode = 0;
    take_over(path, watchdog, record, keyboard_mode);
    const bool waiting = ::kill(watchdog.pid(), 0) == 0;
    std::printf("watchdog pid=%d %s; the probe dies now\n", static_cast<int>(watchdog.pid()),
                waiting ? "waiting" : "gone");
    std::fflush(stdout);
    ::kill(::getpid(), SIGKILL);
    return 1;
}

int watchdog_release(const char* path) {
    ConsoleWatchdog watchdog;
    static HandBack record;
    int keyboard_mode = 0;
    const int fd = take_over(path, watchdog, record, keyboard_mode);
    record.undo(true);
    watchdog.release();
    // Somebody changes the console after the hand-back: the watchdog, gone,
    // must not undo it.
    const int later = keyboard_mode == K_XLATE ? K_UNICODE : K_XLATE;
    ::ioctl(fd, KDSKBMODE, later);
    std::printf("released; kbmode set to %d afterwards\n", later);
    return 0;
}

// What text written to the console after the program looks like: the
// attribute the console gives it now.
int mark(const char* path, const char* vcsa_path, const char* text) {
    const int fd = open_or_die(path);
    const std::string line = std::string("\r\n") + text;
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        std::printf("probe-error mark write: %s\n", std::strerror(errno));
        return 1;
    }
    ::tcdrain(fd);
    const int screen = ::open(vcsa_path, O_RDONLY);
    std::vector<unsigned char> bytes(4 + 2 * 256 * 256);
    const ssize_t n = screen >= 0 ? ::pread(screen, bytes.data(), bytes.size(), 0) : -1;
    if (n < 4) {
        std::printf("probe-error mark read %s: %s\n", vcsa_path, std::strerror(errno));
        return 1;
    }
    // The text ends where the cursor is now.
    const int columns = bytes[1];
    const int cursor = bytes[3] * columns + bytes[2];
    const int length = static_cast<int>(std::strlen(text));
    int attribute = -1;
    bool same = cursor >= length;
    for (int i = 0; same && i < length; ++i) {
        const std::size_t at = 4 + 2 * static_cast<std::size_t>(cursor - length + i);
        if (at + 1 >= static_cast<std::size_t>(n) || bytes[at] != static_cast<unsigned char>(text[i])) {
            std::printf("mark attr=missing\n");
            return 0;
        }
        if (attribute < 0) attribute = bytes[at + 1];
        same = bytes[at + 1] == attribute;
    }
    if (same)
        std::printf("mark attr=0x%02x\n", attribute);
    else
        std::printf("mark attr=mixed\n");
    return 0;
}

int set_kbmode(const char* path, int mode) {
    const int fd = open_or_die(path);
    if (::ioctl(fd, KDSKBMODE, mode) < 0) {
        std::printf("probe-error KDSKBMODE %d: %s\n", mode, std::strerror(errno));
        return 1;
    }
    return 0;
}

int beep(const char* path, int hz, int ms) {
    const int fd = open_or_die(path);
    if (hz <= 0 || ::ioctl(fd, KIOCSOUND, 1193180 / hz) < 0) {
        std::printf("probe-error KIOCSOUND: %s\n", std::strerror(errno));
        return 1;
    }
    ::usleep(static_cast<useconds_t>(ms) * 1000);
    ::ioctl(fd, KIOCSOUND, 0);
    std::printf("beeped %d Hz for %d ms\n", hz, ms);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "state" && argc == 3) return state(argv[2]);
    if (command == "chvt" && argc == 3) return chvt(std::atoi(argv[2]));
    if (command == "vcsa" && argc == 3) return vcsa(argv[2]);
    if (command == "mark" && argc == 5) return mark(argv[2], argv[3], argv[4]);
    if (command == "set-kbmode" && argc == 4) return set_kbmode(argv[2], std::atoi(argv[3]));
    if (command == "beep" && argc == 5) return beep(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (command == "watchdog-kill" && argc == 3) return watchdog_kill(argv[2]);
    if (command == "watchdog-release" && argc == 3) return watchdog_release(argv[2]);
    std::fprintf(stderr, "usage: console_probe state|vcsa|watchdog-kill|watchdog-release DEV | chvt N | set-kbmode DEV N | beep DEV HZ MS\n");
    return 2;
}
