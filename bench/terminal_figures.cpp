// Figures of the real program in a pseudo-terminal: idle CPU, key-to-screen
// latency, start-up time and peak memory.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "bench/figures.hpp"
#include "tests/terminal/pty_session.hpp"

namespace glyphpad::bench {

namespace {

using Clock = std::chrono::steady_clock;
using testing::PtySession;
using testing::VtermScreen;

// User plus system CPU time of a process, in seconds.
double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long status_kib(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

bool legend_shown(const VtermScreen& s) { return s.row_text(9).rfind("Hit key!", 0) == 0; }

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

}  // namespace

void stop(testing::PtySession& session) {
    // Ctrl+Pause as kitty reports it: the break at once (Ctrl+backslash
    // paints a glyph, and breaks only when held).
    session.send("\x1b[57362;5u");
    session.wait_for([](const VtermScreen& s) {
        for (int row = 1; row <= s.rows(); ++row)
            if (s.row_text(row).rfind("Hit any key", 0) == 0) return true;
        return false;
    });
    // Keys typed in the short pause before the prompt's wait are dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    session.send(" ");
    session.wait_exit();
}

void terminal_figures(const std::string& program) {
    // Start-up: from starting the program to the last byte of the legend,
    // beside the time a program that only prints a line (tty) takes to show
    // it, which is what starting any process in the terminal costs here.
    {
        auto median_ms = [](const std::string& path, const std::function<bool(const VtermScreen&)>& shown, bool toy) {
            std::vector<double> times;
            for (int run = 0; run < 30; ++run) {
                auto start = Clock::now();
                PtySession session(path, {});
                session.wait_for(shown);
                times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                if (toy) stop(session);
                session.wait_exit();
            }
            return percentile(times, 0.5);
        };
        double toy = median_ms(program, legend_shown, true);
        double spawn = median_ms("/usr/bin/tty", [](const VtermScreen& s) { return s.row_text(1).rfind("/dev/", 0) == 0; }, false);
        print_figure("startup_to_legend_median", toy, "ms", "(from fork; 30 runs)");
        print_figure("process_spawn_median", spawn, "ms", "(the same for /usr/bin/tty)");
        print_figure("startup_to_legend_own", toy - spawn, "ms", "(target: under 2 ms; the difference)");
    }

    // Idle CPU at the legend, sound on, and peak memory after some keys.
    {
        PtySession session(program, {});
        session.wait_for(legend_shown);
        // The sound device opens beside the legend; that is start-up, not
        // idling (with ALSA's pulse plugin it takes a few milliseconds).
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        double before = cpu_seconds(session.pid());
        std::this_thread::sleep_for(std::chrono::seconds(5));
        double used = cpu_seconds(session.pid()) - before;
        print_figure("idle_cpu_share", 100.0 * used / 5.0, "%", "(target: under 0.1% of one core over 5 s, sound on)");
        for (int i = 0; i < 100; ++i) session.send(std::string(1, static_cast<char>('a' + i % 26)));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        print_figure("peak_resident_memory", static_cast<double>(status_kib(session.pid(), "VmHWM")) / 1024.0, "MiB",
                     "(target: under 8 MiB, sound on)");
        stop(session);
    }

    // Key to screen with sound off: each key's glyph flips all 64 cells of
    // its slot (full blocks over blanks and back), so the glyph is complete
    // when its last painted cell, row 7 column 1 of the slot, has changed.
    {
        PtySession session(program, {});
        session.wait_for(legend_shown);
        session.send("\x1b[1;5H");  // Ctrl+Home: sound off
        // Alone, so that it is not drained away by the first key.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<double> latencies;
        for (int key = 0; key < 600; ++key) {
            int slot = key % 30;
            bool ink = key / 30 % 2 == 0;
            int row = slot / 10 * 8 + 7, column = slot % 10 * 8 + 1;
            auto start = Clock::now();
            session.send(ink ? "\xE2\x96\x88" : " ");
            session.wait_for([&](const VtermScreen& s) { return (s.row_text(row)[column - 1] == '#') == ink; });
            latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        print_figure("key_to_screen_median", percentile(latencies, 0.5) / 1000.0, "ms", "(target: under 1 ms; 600 keys, sound off)");
        print_figure("key_to_screen_p99", percentile(latencies, 0.99) / 1000.0, "ms");
        stop(session);
    }
}

}  // namespace glyphpad::bench
