// glyphpad-session x11 as a display manager starts it: on an X server with
// no window manager, the toy fills the screen, plays, and its end is the
// launcher's end with status 0; the server's own keys are off, on a
// keyboard added while the toy runs too; the toy dies with the launcher. Each runs the build tree's test copy of the launcher,
// with the built toy, and (in the plain build) the Debian package's, with
// the package's toy, where the package installs them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/session/master_keyboard_keys.hpp"
#include "tests/session/session_launcher.hpp"
#include "tests/window/window_fixture.hpp"

namespace glyphpad::testing::window {
namespace {

// The one child of `parent`, once it has one; -1 if none came.
pid_t child_of(pid_t parent) {
    const std::string path = "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    for (int tries = 0; tries < 500; ++tries) {
        std::ifstream in(path);
        pid_t child = -1;
        if (in >> child) return child;
        ::usleep(10000);
    }
    return -1;
}

struct ProcessPlace {
    pid_t session = -1;
    int terminal = -1;  // tty_nr: 0 for none
};

// Fields 6 and 7 of /proc/PID/stat, after the command's parenthesis.
ProcessPlace place_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ProcessPlace place;
    const std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos) return place;
    std::istringstream fields(stat.substr(paren + 2));
    char state;
    pid_t parent, group;
    fields >> state >> parent >> group >> place.session >> place.terminal;
    return place;
}

// Whether the process has ended: no such process, or one that is dead and
// not yet reaped.
bool ended(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t paren = stat.rfind(')');
    return paren == std::string::npos || stat.compare(paren + 2, 1, "Z") == 0;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What a command run on the server writes to standard output; empty when it fails.
std::string output_of(const XServer& server, const std::string& command) {
    const std::string path = server.runtime_dir() + "/output";
    if (server.run(command + " >" + path) != 0) return "";
    return read_file(path);
}

// The server's keymap as xkbcomp dumps it: the core keyboard's, or a device's.
std::string keymap_of(const XServer& server, int device = -1) {
    const std::string which = device < 0 ? "" : "-i " + std::to_string(device) + " ";
    return output_of(server, "xkbcomp -w 0 " + which + "-xkb \"$DISPLAY\" -");
}

// The id of the input device with this name, as xinput lists it; -1 if none.
int device_id(const XServer& server, const std::string& name) {
    const std::string id = output_of(server, "xinput list --id-only '" + name + "'");
    return id.empty() ? -1 : std::atoi(id.c_str());
}

// How many of the X server's own actions a keymap holds: switching the VT,
// ending the server, and its private ones (breaking grabs among them).
int server_actions_in(const std::string& keymap) {
    int found = 0;
    for (const char* action : {"SwitchScreen(", "Terminate(", "Private("})
        for (std::size_t at = keymap.find(action); at != std::string::npos; at = keymap.find(action, at + 1)) ++found;
    return found;
}

// Waits until `condition` holds, for up to 10 s; whether it did.
template <typename Condition>
bool comes_true(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string command_line_of(pid_t pid) {
    std::string line = read_file("/proc/" + std::to_string(pid) + "/cmdline");
    for (char& c : line)
        if (c == '\0') c = ' ';
    return line;
}

// Whether the process is blocked waiting on its descriptors with no
// timeout: poll with -1 (an int: the argument's low 32 bits), or ppoll with
// no time.
bool waits_without_timeout(pid_t pid) {
    std::istringstream fields(read_file("/proc/" + std::to_string(pid) + "/syscall"));
    long call = -1;
    std::string fds, count, timeout;
    if (!(fields >> call >> fds >> count >> timeout)) return false;
#ifdef SYS_poll
    if (call == SYS_poll) return (std::stoull(timeout, nullptr, 16) & 0xffffffffu) == 0xffffffffu;
#endif
    return call == SYS_ppoll && std::stoull(timeout, nullptr, 16) == 0;
}

std::string standard_input_of(pid_t pid) {
    char target[256] = {};
    const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

class XSession : public WindowTest, public ::testing::WithParamInterface<SessionLauncher> {
protected:
    void SetUp() override {
        std::string why_not;
        if (place_launcher(GetParam(), place, why_not)) return;
        const char* ci = std::getenv("CI");
        if (ci != nullptr && std::string(ci) == "true") FAIL() << why_not;
        GTEST_SKIP() << why_not;
    }

    // The launcher in x11 mode, on the server.
    void start_launcher(const std::string& input = "/dev/null") {
        toy = std::make_unique<WindowToy>(*server, place.launcher, std::vector<std::string>{},
                                          std::vector<std::string>{"x11"}, input);
    }

    // A server showing the legend of the toy the launcher started on it,
    // with `input` as the launcher's standard input; `window_toy`: that toy.
    void start_session(int width = 640, int height = 400, const std::string& input = "/dev/null") {
        start_server(width, height);
        if (IsSkipped()) return;
        start_launcher(input);
        ASSERT_TRUE(screen_shows(*server, legend_screen())) << toy->standard_error();
        window_toy = child_of(toy->pid());
        ASSERT_GT(window_toy, 0);
    }

    LauncherPlace place;
    pid_t window_toy = -1;
};

TEST_P(XSession, TheToyFillsTheScreenPlaysAndItsEndIsTheLaunchersStatus0) {
    // Standard input not /dev/null, so that the toy's can only come from the launcher.
    start_session(800, 600, "/dev/zero");
    if (IsSkipped() || HasFatalFailure()) return;

    // The toy runs in a session of its own, with no terminal and no input but /dev/null.
    char exe[4096] = {};
    EXPECT_GT(::readlink(("/proc/" + std::to_string(window_toy) + "/exe").c_str(), exe, sizeof exe - 1), 0);
    EXPECT_EQ(std::string(exe), place.toy) << "the launcher's child is not its toy";
    const ProcessPlace where = place_of(window_toy);
    EXPECT_EQ(where.session, window_toy);
    EXPECT_EQ(where.terminal, 0);
    EXPECT_EQ(standard_input_of(window_toy), "/dev/null");

    ASSERT_TRUE(paints("g", 0, 'g'));
    ASSERT_TRUE(paints("shift+p", 1, 'P'));
    ASSERT_TRUE(paints("alt+F4", 2, 107 + 120));
    ASSERT_TRUE(server->key("ctrl+Pause"));
    Cells expected = legend_screen();
    paint_slot(expected, 0, 'g');
    paint_slot(expected, 1, 'P');
    paint_slot(expected, 2, 107 + 120);
    ConsoleText(expected, 8, 1).text("*Break*").line_end().text(prompt);
    ASSERT_TRUE(screen_shows(*server, expected));
    EXPECT_TRUE(key_ends_with_status_0("x"));
    EXPECT_EQ(toy->standard_error(), "");
}

// A display manager ends a session with SIGTERM to the program it started:
// it reaches the toy in its own session, and nothing of it stays.
TEST_P(XSession, TheEndOfTheLoginSessionEndsTheToy) {
    start_session();
    if (IsSkipped() || HasFatalFailure()) return;
    toy->signal(SIGTERM);
    const auto status = toy->wait_for_end();
    ASSERT_TRUE(status) << "the launcher is still running";
    EXPECT_TRUE(exited_with(*status, 128 + SIGTERM)) << describe_status(*status);
    EXPECT_NE(toy->standard_error().find("ended by signal 15"), std::string::npos) << toy->standard_error();
    EXPECT_NE(::kill(window_toy, 0), 0) << "the toy still runs";
}

// The X server's own keys: Ctrl+Alt+F1 to F12 switch to a text console, and
// with Debian's keyboard option terminate:ctrl_alt_bksp Ctrl+Alt+Backspace
// ends the server. In the session the server's keymap holds none of their
// actions (nor the server's private ones, which break grabs), and after the
// chords the server and the toy still run.
TEST_P(XSession, TheServersOwnKeysAreOffBeforeTheToyStarts) {
    const char* option = "setxkbmap -option terminate:ctrl_alt_bksp";
    {
        // Without the session, the chord ends a server.
        XServer other(320, 200);
        if (!other.ready()) GTEST_SKIP() << other.why_not();
        ASSERT_EQ(other.run(option), 0) << "setxkbmap (x11-xkb-utils) is needed";
        other.key("ctrl+alt+BackSpace");
        bool ended_server = false;
        for (int tries = 0; tries < 100 && !ended_server; ++tries) {
            ended_server = other.run("! xkbcomp -w 0 \"$DISPLAY\" - >/dev/null 2>&1") == 0;
            ::usleep(20000);
        }
        ASSERT_TRUE(ended_server) << "Ctrl+Alt+Backspace did not end a server with " << option;
    }
    start_server();
    if (IsSkipped()) return;
    ASSERT_EQ(server->run(option), 0);
    const std::string before = keymap_of(*server);
    ASSERT_GE(server_actions_in(before), 13) << "no VT switching and terminate keys to turn off:\n" << before;

    start_launcher();
    ASSERT_TRUE(screen_shows(*server, legend_screen())) << toy->standard_error();
    const std::string after = keymap_of(*server);
    ASSERT_NE(after, "");
    EXPECT_EQ(server_actions_in(after), 0) << after;
    // Ctrl+Alt+F1 reaches the toy as Alt+F1. After Ctrl+Alt+Backspace (which
    // paints nothing, as Alt+Backspace paints nothing in the window) the
    // server and the toy are still there.
    EXPECT_TRUE(paints("ctrl+alt+F1", 0, 104 + 120));
    ASSERT_TRUE(server->key("ctrl+alt+BackSpace"));
    EXPECT_TRUE(paints("g", 1, 'g'));
    EXPECT_TRUE(toy->running());
}

// A keyboard device added while the toy runs (a replugged USB keyboard, a
// Bluetooth one after sleep) comes with the server's default keymap, and a
// keymap loaded on a device later brings the server's actions back: the
// session turns them off on each, before and after Debian's terminate
// option is loaded on it, and then Ctrl+Alt+Backspace through that device
// ends nothing. xinput create-master makes a master keyboard and its XTEST
// keyboard, both with the server's default keymap. The watcher that does
// it waits on the X connection, and ends with the toy.
TEST_P(XSession, TheServersOwnKeysAreOffOnAKeyboardAddedWhileTheToyRuns) {
    start_session();
    if (IsSkipped() || HasFatalFailure()) return;

    ASSERT_EQ(server->run("xinput create-master late"), 0) << "xinput is needed";
    const int devices[] = {device_id(*server, "late keyboard"), device_id(*server, "late XTEST keyboard")};
    const int pointer = device_id(*server, "late pointer");
    ASSERT_GT(pointer, 0);
    for (int device : devices) {
        ASSERT_GT(device, 0);
        EXPECT_TRUE(comes_true([&] { return server_actions_in(keymap_of(*server, device)) == 0; }))
            << "device " << device << " has " << server_actions_in(keymap_of(*server, device))
            << " of the server's actions";
    }
    for (int device : devices) {
        ASSERT_EQ(server->run("setxkbmap -device " + std::to_string(device) + " -option terminate:ctrl_alt_bksp"), 0);
        EXPECT_TRUE(comes_true([&] { return server_actions_in(keymap_of(*server, device)) == 0; }))
            << "device " << device << " has " << server_actions_in(keymap_of(*server, device))
            << " of the server's actions with the terminate option";
    }
    ASSERT_TRUE(ctrl_alt_backspace_through_master(server->display(), pointer));
    EXPECT_TRUE(paints("g", 0, 'g'));
    EXPECT_FALSE(keymap_of(*server).empty()) << "the server has ended";
    ASSERT_TRUE(toy->running());

    const pid_t watcher = child_of(window_toy);
    ASSERT_GT(watcher, 0) << "no watcher of the keyboards";
    EXPECT_NE(command_line_of(watcher).find("glyphpad-session-keys"), std::string::npos) << command_line_of(watcher);
    EXPECT_TRUE(comes_true([&] { return waits_without_timeout(watcher); }))
        << "the watcher does not wait on its descriptors without a timeout: "
        << read_file("/proc/" + std::to_string(watcher) + "/syscall");
    ASSERT_TRUE(server->key("ctrl+Pause"));
    EXPECT_TRUE(key_ends_with_status_0("x"));
    EXPECT_TRUE(comes_true([&] { return ended(watcher); })) << "the watcher outlives the toy";
    EXPECT_EQ(toy->standard_error(), "");
}

// The login session's toy dies with its launcher, even when the launcher's
// whole process group is killed with SIGKILL, and the toy's watcher of the
// keyboards with the toy.
TEST_P(XSession, TheToyDiesWithItsLauncher) {
    start_session();
    if (IsSkipped() || HasFatalFailure()) return;
    const pid_t watcher = child_of(window_toy);
    ASSERT_GT(watcher, 0) << "no watcher of the keyboards";
    ASSERT_EQ(::kill(-toy->pid(), SIGKILL), 0);
    ::sleep(2);
    EXPECT_TRUE(ended(window_toy)) << "the toy still runs 2 s after its launcher was killed";
    EXPECT_TRUE(comes_true([&] { return ended(watcher); })) << "the watcher of the keyboards outlives the toy";
    ASSERT_TRUE(toy->wait_for_end(std::chrono::seconds(1)));
}

INSTANTIATE_TEST_SUITE_P(BuildTree, XSession, ::testing::Values(SessionLauncher::build_tree));
#ifdef GLYPHPAD_TEST_PACKAGE
INSTANTIATE_TEST_SUITE_P(Package, XSession, ::testing::Values(SessionLauncher::package));
#endif

}  // namespace
}  // namespace glyphpad::testing::window
