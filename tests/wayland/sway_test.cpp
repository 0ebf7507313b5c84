// glyphpad-window under sway, started as a desktop starts its programs, with
// both WAYLAND_DISPLAY and DISPLAY (Xwayland) set: it takes SDL's Wayland
// driver, fills the first output, inhibits sway's shortcuts, paints the
// keys, leaves the second output black and ends with status 0 after the
// stop key and a key, or at once when the compositor is lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/wayland/sway_session.hpp"
#include "tests/window/screen_picture.hpp"

namespace glyphpad::testing::wayland {
namespace {

using window::Cells;
using window::ConsoleText;
using window::legend_screen;
using window::paint_slot;
using window::screen_is_all;
using window::screen_reads;
using window::screen_shows;
using window::slot_shows;

constexpr std::string_view prompt = "Hit any key to return to system";

// sway's default bindings and those other desktops have, each leaving a
// marker here instead of acting.
const std::vector<Binding> desktop_bindings = {
    {"terminal", "Mod4+Return", "super+Return"},
    {"launcher", "Mod4+d", "super+d"},
    {"kill", "Mod4+Shift+q", "super+shift+q"},
    {"exit", "Mod4+Shift+e", "super+shift+e"},
    {"reload", "Mod4+Shift+c", "super+shift+c"},
    {"workspace", "Mod4+2", "super+2"},
    {"move_to_workspace", "Mod4+Shift+2", "super+shift+2"},
    {"fullscreen", "Mod4+f", "super+f"},
    {"floating", "Mod4+Shift+space", "super+shift+space"},
    {"scratchpad", "Mod4+Shift+minus", "super+shift+minus"},
    {"resize_mode", "Mod4+r", "super+r"},
    {"focus_left", "Mod4+Left", "super+Left"},
    {"super_tab", "Mod4+Tab", "super+Tab"},
    {"super_alone", "--release Super_L", "Super_L"},
    {"alt_tab", "Mod1+Tab", "alt+Tab"},
    {"alt_f4", "Mod1+F4", "alt+F4"},
    {"alt_f2", "Mod1+F2", "alt+F2"},
    {"alt_space", "Mod1+space", "alt+space"},
    {"ctrl_alt_t", "Ctrl+Mod1+t", "ctrl+alt+t"},
    {"ctrl_alt_delete", "Ctrl+Mod1+Delete", "ctrl+alt+Delete"},
    {"ctrl_escape", "Ctrl+Escape", "ctrl+Escape"},
    {"print", "Print", "Print"},
};

bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

class SwayToy : public ::testing::Test {
protected:
    void start_session() {
        session = std::make_unique<SwaySession>(desktop_bindings);
        if (session->ready()) return;
        if (in_ci()) FAIL() << "no sway session, which CI must have: " << session->why_not();
        GTEST_SKIP() << "no sway session for the Wayland tests: " << session->why_not();
    }

    // Started as from the desktop's menu, with `extra` NAME=value entries.
    void start_toy(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> environment = session->desktop_environment();
        environment.push_back("SDL_AUDIODRIVER=dummy");
        environment.insert(environment.end(), extra.begin(), extra.end());
        toy = std::make_unique<Client>(session->account(),
                                       std::vector<std::string>{session->program(GLYPHPAD_WINDOW_BINARY, "glyphpad-window")},
                                       environment, session->path("toy.out"), session->path("toy.err"));
    }

    std::string toy_errors() const {
        std::ifstream in(session->path("toy.err"));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Without the toy: each binding fires.
    ::testing::AssertionResult each_fires(const std::vector<Binding>& bindings) {
        for (const Binding& binding : bindings) {
            if (!session->type(binding.chord)) return ::testing::AssertionFailure() << "could not type " << binding.chord;
            if (!poll([&] { return session->fired(binding.name); }))
                return ::testing::AssertionFailure() << binding.keys << " does not fire even without the toy";
        }
        session->clear_markers();
        return ::testing::AssertionSuccess();
    }

    // With the toy: none fires.
    ::testing::AssertionResult none_fires(const std::vector<Binding>& bindings) {
        for (const Binding& binding : bindings)
            if (!session->type(binding.chord)) return ::testing::AssertionFailure() << "could not type " << binding.chord;
        if (!session->settle()) return ::testing::AssertionFailure() << "sway ran no command of its own";
        auto result = ::testing::AssertionSuccess();
        bool escaped = false;
        for (const Binding& binding : bindings) {
            if (!session->fired(binding.name)) continue;
            if (!escaped) result = ::testing::AssertionFailure() << "escaped to sway:";
            escaped = true;
            result << " " << binding.keys;
        }
        return result;
    }

    // The toy's window has the focus, in the first output's workspace.
    bool toy_has_the_focus() const {
        return session->swaymsg({"[app_id=\"^glyphpad-window$\" con_id=__focused__ workspace=\"^1$\"] nop"});
    }

    ::testing::AssertionResult paints(const std::string& chord, int slot, std::uint8_t code) {
        if (!session->type(chord)) return ::testing::AssertionFailure() << "could not type " << chord;
        Cells cells;
        return screen_reads(
            session->output("HEADLESS-1"), [&](const Cells& shown) { return slot_shows(shown, slot, code); }, cells);
    }

    ::testing::AssertionResult ends_with_status_0() {
        const auto status = toy->wait_for_end(std::chrono::seconds(10));
        if (!status) return ::testing::AssertionFailure() << "the toy is still running";
        if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
            return ::testing::AssertionFailure() << "the toy ended with " << window::describe_status(*status)
                                                 << "; its errors: " << toy_errors();
        if (!toy->gone_entirely()) return ::testing::AssertionFailure() << "a process of the toy is still there";
        return ::testing::AssertionSuccess();
    }

    template <typename Condition>
    static bool poll(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    std::unique_ptr<SwaySession> session;
    std::unique_ptr<Client> toy;
};

TEST_F(SwayToy, FillsTheFirstOutputHoldsEveryShortcutPaintsKeysAndEndsWithCtrlPauseAndAKey) {
    start_session();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(each_fires(desktop_bindings));

    start_toy();
    ASSERT_TRUE(screen_shows(session->output("HEADLESS-1"), legend_screen())) << toy_errors();
    EXPECT_TRUE(screen_is_all(session->output("HEADLESS-2"), 0));
    EXPECT_TRUE(toy_has_the_focus());

    ASSERT_TRUE(paints("a", 0, 'a'));
    ASSERT_TRUE(paints("shift+b", 1, 'B'));
    Cells expected = legend_screen();
    paint_slot(expected, 0, 'a');
    paint_slot(expected, 1, 'B');
    EXPECT_TRUE(screen_shows(session->output("HEADLESS-1"), expected));

    EXPECT_TRUE(none_fires(desktop_bindings));
    EXPECT_TRUE(toy_has_the_focus());
    EXPECT_TRUE(screen_is_all(session->output("HEADLESS-2"), 0));

    ASSERT_TRUE(session->type("ctrl+Pause"));
    Cells shown;
    ASSERT_TRUE(screen_reads(
        session->output("HEADLESS-1"),
        [](const Cells& cells) {
            for (int row = 1; row < 25; ++row) {
                const std::string report(reinterpret_cast<const char*>(cells.codes[row - 1].data()), 7);
                const std::string next(reinterpret_cast<const char*>(cells.codes[row].data()), prompt.size());
                if (report == "*Break*" && next == prompt) return true;
            }
            return false;
        },
        shown));
    // The prompt drops the keys of its first moments.
    for (int tries = 0; tries < 50 && toy->running(); ++tries) {
        ASSERT_TRUE(session->type("x"));
        toy->wait_for_end(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(ends_with_status_0());
}

// A compositor may give the black window on the other output the focus (a
// tap on a touch screen there does): the shortcuts stay held and the keys
// still paint in the toy's window.
TEST_F(SwayToy, TheBlackWindowWithTheFocusHoldsTheShortcutsAndItsKeysPaint) {
    start_session();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(each_fires(desktop_bindings));
    start_toy();
    ASSERT_TRUE(screen_shows(session->output("HEADLESS-1"), legend_screen())) << toy_errors();
    ASSERT_TRUE(toy_has_the_focus());
    ASSERT_TRUE(session->swaymsg({"focus", "output", "HEADLESS-2"}));
    ASSERT_TRUE(session->swaymsg({"[app_id=\"^glyphpad-window$\" con_id=__focused__ workspace=\"^2$\"] nop"}))
        << "the black window did not get the focus";
    EXPECT_TRUE(none_fires(desktop_bindings));
    // After keys that paint (Alt+F4, Ctrl+Alt+T, ...) and keys that do not,
    // typed faster than glyphs are painted: z goes in whichever slot is next.
    ASSERT_TRUE(session->type("z"));
    Cells shown;
    EXPECT_TRUE(screen_reads(
        session->output("HEADLESS-1"),
        [](const Cells& cells) {
            for (int slot = 0; slot < 30; ++slot)
                if (slot_shows(cells, slot, 'z')) return true;
            return false;
        },
        shown));
    EXPECT_TRUE(screen_is_all(session->output("HEADLESS-2"), 0));
    // And back: the toy's window takes the grab again.
    ASSERT_TRUE(session->swaymsg({"focus", "output", "HEADLESS-1"}));
    ASSERT_TRUE(toy_has_the_focus());
    EXPECT_TRUE(none_fires(desktop_bindings));
}

TEST_F(SwayToy, ALostCompositorEndsTheToyWithStatus0AndLeavesNoProcess) {
    start_session();
    if (IsSkipped() || HasFatalFailure()) return;
    start_toy();
    ASSERT_TRUE(screen_shows(session->output("HEADLESS-1"), legend_screen())) << toy_errors();
    ASSERT_TRUE(session->swaymsg({"[app_id=\"^glyphpad-window$\"] nop"})) << "not on SDL's Wayland driver";
    session->kill_compositor();
    EXPECT_TRUE(ends_with_status_0());
}

// SDL reads these from the environment; inherited, none of them loosens the
// hold or leaves the window blank, and the app id stays the desktop entry's.
TEST_F(SwayToy, AnInheritedEnvironmentCannotLoosenTheHold) {
    start_session();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::vector<Binding> some(desktop_bindings.begin(), desktop_bindings.begin() + 4);
    ASSERT_TRUE(each_fires(some));
    start_toy({"SDL_GRAB_KEYBOARD=0", "SDL_ALLOW_ALT_TAB_WHILE_GRABBED=1", "SDL_VIDEO_MINIMIZE_ON_FOCUS_LOSS=1",
               "SDL_QUIT_ON_LAST_WINDOW_CLOSE=1", "SDL_FRAMEBUFFER_ACCELERATION=0", "SDL_RENDER_DRIVER=software",
               "SDL_VIDEO_WAYLAND_WMCLASS=other-app", "SDL_VIDEO_X11_WMCLASS=other-app"});
    ASSERT_TRUE(screen_shows(session->output("HEADLESS-1"), legend_screen())) << toy_errors();
    EXPECT_TRUE(toy_has_the_focus());
    EXPECT_TRUE(none_fires(some));
    ASSERT_TRUE(paints("a", 0, 'a'));
}

// An inherited SDL_VIDEODRIVER=x11 (often left behind for games) would send
// the toy through Xwayland, where sway's bindings escape: the toy takes SDL's
// Wayland driver all the same and holds them. Only the toy's own
// GLYPHPAD_WINDOW_SYSTEM=x11 picks X11 there, with the X11 class the desktop
// entry names (and sway's shortcuts then escape: the README says so).
TEST_F(SwayToy, AnInheritedVideoDriverIsNotTakenOnlyTheToysOwnChoiceOfX11) {
    start_session();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(each_fires(desktop_bindings));
    start_toy({"SDL_VIDEODRIVER=x11"});
    ASSERT_TRUE(screen_shows(session->output("HEADLESS-1"), legend_screen())) << toy_errors();
    EXPECT_TRUE(toy_has_the_focus()) << "not on SDL's Wayland driver";
    ASSERT_TRUE(paints("a", 0, 'a'));
    EXPECT_TRUE(none_fires(desktop_bindings));
    toy.reset();  // ended, and waited for

    start_toy({"GLYPHPAD_WINDOW_SYSTEM=x11"});
    ASSERT_TRUE(screen_shows(session->output("HEADLESS-1"), legend_screen())) << toy_errors();
    EXPECT_TRUE(session->swaymsg({"[class=\"^glyphpad-window$\"] nop"}));
    EXPECT_FALSE(session->swaymsg({"[app_id=\"^glyphpad-window$\"] nop"}));
}

// How often a thread of a process has gone to sleep of its own accord
// (/proc's voluntary context switches): each wake of an idle event loop is
// one.
std::optional<long> voluntary_switches(pid_t process, pid_t thread) {
    std::ifstream status("/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) + "/status");
    const std::string field = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    return std::nullopt;
}

// Off GNOME the toy asks GNOME's permission store nothing, and idle it
// sleeps: here, with a session bus of its own whose only service is a
// stand-in for the store that leaves a marker when the bus starts it. The
// SDL thread (the process's first) wakes for nothing in the seconds after
// its first frames; a toy that looked for the store's news at a steady rate
// would wake a dozen times.
TEST_F(SwayToy, OffGnomeTheToyStartsNoPermissionStoreAndSleepsWhileIdle) {
    start_session();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string bus = session->path("bus");
    const std::string marker = session->path("store-activated");
    // dbus-daemon reads only the .service files of the session's directory.
    const std::string services = session->path("");
    session->write("org.freedesktop.impl.portal.PermissionStore.service",
                   "[D-BUS Service]\nName=org.freedesktop.impl.portal.PermissionStore\nExec=/usr/bin/touch " + marker +
                       "\n");
    const std::string config = session->write(
        "session-bus.conf",
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:path=" + bus + "</listen>"
        "<auth>EXTERNAL</auth><servicedir>" + services + "</servicedir>"
        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    Client daemon(session->account(), {"dbus-daemon", "--nofork", "--config-file=" + config},
                  session->desktop_environment(), session->path("bus.log"), session->path("bus.log"));
    ASSERT_TRUE(poll([&] { return std::filesystem::exists(bus); })) << "dbus-daemon made no socket";
    start_toy({"DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus});
    ASSERT_TRUE(screen_shows(session->output("HEADLESS-1"), legend_screen())) << toy_errors();
    // Past the repaints that follow the first exposure.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto before = voluntary_switches(toy->pid(), toy->pid());
    ASSERT_TRUE(before) << "the toy's thread is not in /proc";
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const auto after = voluntary_switches(toy->pid(), toy->pid());
    ASSERT_TRUE(after);
    EXPECT_LE(*after - *before, 2) << "the SDL thread woke " << (*after - *before) << " times in 3 s of idle";
    EXPECT_FALSE(std::filesystem::exists(marker)) << "GNOME's permission store was started on sway";
    EXPECT_TRUE(paints("a", 0, 'a'));
}

}  // namespace
}  // namespace glyphpad::testing::wayland
