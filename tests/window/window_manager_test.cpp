// The toy under real window managers (xfwm4, openbox, mutter in X11 mode,
// marco, KWin in X11 mode), each with its default key bindings, each under a
// D-Bus session of its own.
// First, without the toy, every shortcut of the table is shown to act; with
// the toy none does. Then popups of another client take the focus, one after
// another: a letter typed at once paints in the toy and not in the popup,
// and neither Alt+F4 nor the window manager's shortcuts act.
//
// A window manager that is not installed skips its test, with the reason;
// in CI (CI=true) it fails instead.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/window/desktop_state.hpp"
#include "tests/window/window_fixture.hpp"
#include "tests/window/window_manager.hpp"

namespace glyphpad::testing::window {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Shortcut {
    const char* chord;   // xdotool's names
    const char* marker;  // the marker file it leaves (openbox's test configuration), or none
};

struct Manager {
    const char* name;
    std::vector<std::string> command;  // the first word is the program
    std::vector<Shortcut> shortcuts;
    bool uses_markers = false;
};

void PrintTo(const Manager& m, std::ostream* out) { *out << m.name; }

// xfwm4's defaults come through xfconf: xfconfd, which the session bus
// starts, reads them from /etc/xdg/xfce4/xfconf (libxfce4ui-common). With no
// session bus xfwm4 does not start at all. The table holds the default
// bindings that act on two plain windows on four workspaces (Ctrl+Alt+Up
// and Down, Ctrl+Shift+Alt with the arrows, Shift+Alt+Page_Up and Super
// alone do nothing there).
const Manager xfwm4{"xfwm4",
                    {"xfwm4", "--replace"},
                    {
                        {"alt+F4", nullptr},             // close the window
                        {"alt+Tab", nullptr},            // the next window
                        {"alt+shift+Tab", nullptr},      // the one before
                        {"super+Tab", nullptr},          // switch windows
                        {"alt+F6", nullptr},             // on every workspace
                        {"alt+F7", nullptr},             // move with the keyboard
                        {"alt+F8", nullptr},             // resize with the keyboard
                        {"alt+F9", nullptr},             // hide
                        {"alt+F10", nullptr},            // maximise
                        {"alt+space", nullptr},          // the window menu
                        {"shift+alt+Page_Down", nullptr},  // lower
                        {"ctrl+alt+d", nullptr},         // show the desktop
                        {"ctrl+alt+Left", nullptr},      // the workspace to the left
                        {"ctrl+alt+Right", nullptr},
                        {"ctrl+alt+End", nullptr},       // the window to the next workspace
                        {"ctrl+alt+Home", nullptr},
                        {"ctrl+F1", nullptr},            // workspace 1
                        {"ctrl+F3", nullptr},
                        {"ctrl+F4", nullptr},
                        {"ctrl+alt+KP_1", nullptr},      // the window to workspace 1
                        {"alt+Insert", nullptr},         // one workspace more
                        {"alt+Delete", nullptr},         // one less
                        {"super+KP_Left", nullptr},      // tile to the left
                        {"super+KP_Right", nullptr},
                        {"alt+F11", nullptr},            // fullscreen
                        {"alt+F12", nullptr},            // always on top
                    }};

// Every binding of openbox's default configuration, each leaving a marker
// (tests/window/data/openbox-rc.xml).
const Manager openbox{"openbox",
                      {"openbox", "--config-file", GLYPHPAD_OPENBOX_RC},
                      {
                          {"ctrl+alt+Left", "C-A-Left"},       {"ctrl+alt+Right", "C-A-Right"},
                          {"ctrl+alt+Up", "C-A-Up"},           {"ctrl+alt+Down", "C-A-Down"},
                          {"shift+alt+Left", "S-A-Left"},      {"shift+alt+Right", "S-A-Right"},
                          {"shift+alt+Up", "S-A-Up"},          {"shift+alt+Down", "S-A-Down"},
                          {"super+F1", "W-F1"},                {"super+F2", "W-F2"},
                          {"super+F3", "W-F3"},                {"super+F4", "W-F4"},
                          {"super+d", "W-d"},                  {"alt+F4", "A-F4"},
                          {"alt+Escape", "A-Escape"},          {"alt+space", "A-space"},
                          {"alt+Print", "A-Print"},            {"alt+Tab", "A-Tab"},
                          {"alt+shift+Tab", "A-S-Tab"},        {"ctrl+alt+Tab", "C-A-Tab"},
                          {"super+shift+Right", "W-S-Right"},  {"super+shift+Left", "W-S-Left"},
                          {"super+shift+Up", "W-S-Up"},        {"super+shift+Down", "W-S-Down"},
                          {"super+e", "W-e"},                  {"Print", "Print"},
                      },
                      true};

// mutter's defaults from the GSettings schemas (org.gnome.desktop.wm.keybindings,
// org.gnome.mutter.keybindings). Without gnome-shell some do nothing (the
// overlay key Super, Alt+F1, Alt+F2, Super+space, Alt+space), nor do
// Ctrl+Alt+Up and Down, Alt+F6 and Ctrl+Alt+Tab on two plain windows on a
// row of workspaces: the table holds those that act.
const Manager mutter{"mutter",
                     {"mutter", "--x11", "--replace"},
                     {
                         {"alt+F4", nullptr},           // close
                         {"alt+Tab", nullptr},          // switch applications
                         {"super+Tab", nullptr},
                         {"alt+Escape", nullptr},       // cycle windows
                         {"alt+F7", nullptr},           // move
                         {"alt+F8", nullptr},           // resize
                         {"alt+F10", nullptr},          // maximise
                         {"super+Up", nullptr},         // maximise
                         {"super+h", nullptr},          // minimise
                         {"super+Left", nullptr},       // tile to the left
                         {"super+Right", nullptr},
                         {"ctrl+alt+Left", nullptr},    // the workspace to the left
                         {"ctrl+alt+Right", nullptr},
                         {"super+Page_Down", nullptr},
                         {"super+shift+Page_Down", nullptr},
                         {"super+shift+End", nullptr},  // the window to the last workspace
                         {"super+End", nullptr},        // the last workspace
                         {"super+Home", nullptr},       // the first
                     }};

// marco's defaults from its GSettings schema (org.mate.Marco.global-keybindings
// and window-keybindings). Print and Alt+Print start mate-screenshot, here a
// stand-in that leaves a marker (tests/window/data/stand-ins). Without MATE's
// panel Alt+F1 and Alt+F2 only send the panel a message. Ctrl+Alt+Up and
// Down, and Ctrl+Shift+Alt with them, have no workspace to go to in its one
// row of four; Ctrl+Alt+Tab and Ctrl+Alt+Escape no panel; Alt+F5 no
// maximised window; Alt+F6 and Alt+grave no second window of the same
// application. The table holds those that act on two plain windows.
const Manager marco{"marco",
                    {"marco", "--replace"},
                    {
                        {"alt+F4", nullptr},                  // close
                        {"alt+Tab", nullptr},                 // switch windows
                        {"alt+shift+Tab", nullptr},           // the other way
                        {"alt+Escape", nullptr},              // cycle windows
                        {"alt+space", nullptr},               // the window menu
                        {"alt+F7", nullptr},                  // move
                        {"alt+F8", nullptr},                  // resize
                        {"alt+F9", nullptr},                  // minimise
                        {"alt+F10", nullptr},                 // maximise
                        {"ctrl+alt+d", nullptr},              // show the desktop
                        {"ctrl+alt+Left", nullptr},           // the workspace to the left
                        {"ctrl+alt+Right", nullptr},
                        {"ctrl+shift+alt+Left", nullptr},     // the window to the workspace on the left
                        {"ctrl+shift+alt+Right", nullptr},
                        {"Print", "Print"},                   // a screenshot
                        {"alt+Print", "A-Print"},             // of the window
                    }};

// KWin's defaults, as it registers them with kglobalaccel (which the session
// bus starts, and which grabs the keys for it). It has one virtual desktop
// and the test one screen, so the bindings that switch desktops or screens
// or move a window there have nowhere to go, and Alt+grave no second window
// of the same application. The effects of Ctrl+F7, Ctrl+F9, Ctrl+F10,
// Super+W, Super+F8 and Super+T are drawn by QML modules of Plasma's, which
// are not installed: they do nothing. Super+Ctrl+Escape (kill a window) grabs
// the X server until a click, so no other client could look.
const Manager kwin{"kwin_x11",
                   {"kwin_x11", "--replace"},
                   {
                       {"alt+F4", nullptr},           // close
                       {"alt+Tab", nullptr},          // walk through the windows
                       {"alt+shift+Tab", nullptr},    // the other way
                       {"alt+F3", nullptr},           // the window menu
                       {"super+Up", nullptr},         // tile to the top
                       {"super+Down", nullptr},
                       {"super+Left", nullptr},
                       {"super+Right", nullptr},
                       {"super+Page_Up", nullptr},    // maximise
                       {"super+Page_Down", nullptr},  // minimise
                       {"super+d", nullptr},          // show the desktop
                       {"super+alt+Left", nullptr},   // the window on the left
                       {"super+alt+Right", nullptr},
                       {"super+alt+Up", nullptr},
                       {"super+alt+Down", nullptr},
                   }};

bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// Polls until `condition` holds; whether it did within the time.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

class UnderWindowManager : public WindowTest, public ::testing::WithParamInterface<Manager> {
protected:
    void SetUp() override {
        const Manager& m = GetParam();
        if (!program_found(m.command[0]) || !program_found("dbus-run-session")) {
            if (in_ci()) FAIL() << m.command[0] << " or dbus-run-session is not installed (tools/test.sh installs them)";
            GTEST_SKIP() << m.command[0] << " or dbus-run-session is not installed";
        }
        start_server(800, 600);
        if (IsSkipped()) return;
        markers = server->runtime_dir() + "/markers";
        ::mkdir(markers.c_str(), 0700);
        // The programs a binding starts are looked up among the stand-ins first.
        const char* path = std::getenv("PATH");
        const std::string search = std::string(GLYPHPAD_STAND_INS) + ":" + (path != nullptr ? path : "/usr/bin:/bin");
        manager = std::make_unique<WindowManager>(
            *server, m.command, std::vector<std::string>{"GLYPHPAD_MARKERS=" + markers, "PATH=" + search});
        ASSERT_TRUE(manager->wait_until_ready()) << manager->why_not();
    }

    void TearDown() override {
        toy.reset();
        witnesses.clear();
        if (manager) manager->stop();
    }

    // The markers left so far, removed.
    std::vector<std::string> take_markers() { return window::take_markers(markers); }

    DesktopState state(bool with_keyboard = true) {
        std::optional<DesktopState> read;
        eventually([&] { return (read = read_desktop_state(server->display(), with_keyboard)).has_value(); });
        return read.value_or(DesktopState{});
    }

    // The state once it has stopped changing.
    DesktopState settled_state(bool with_keyboard = true) {
        DesktopState last = state(with_keyboard);
        eventually([&] {
            std::this_thread::sleep_for(200ms);
            DesktopState now = state(with_keyboard);
            const bool same = now == last;
            last = now;
            return same;
        });
        return last;
    }

    // Whether the shortcut acts: it leaves its marker, asks a window to
    // close, or changes the desktop's state for good (a window manager holds
    // the keyboard for a moment while it looks at any of its shortcuts).
    ::testing::AssertionResult acts(const Shortcut& shortcut, const DesktopState& before) {
        if (!server->key(shortcut.chord)) return ::testing::AssertionFailure() << "xdotool failed";
        if (shortcut.marker != nullptr) {
            if (eventually([&] { return std::filesystem::exists(markers + "/" + shortcut.marker); }, 5s))
                return ::testing::AssertionSuccess() << "marker " << shortcut.marker;
            return ::testing::AssertionFailure() << "no marker";
        }
        bool asked_to_close = false;
        const bool changed = eventually(
            [&] {
                for (auto& witness : witnesses) asked_to_close = witness->asked_to_close() || asked_to_close;
                return asked_to_close || !(state() == before);
            },
            5s);
        if (asked_to_close) return ::testing::AssertionSuccess() << "a window asked to close";
        const DesktopState after = settled_state();
        for (auto& witness : witnesses) asked_to_close = witness->asked_to_close() || asked_to_close;
        if (asked_to_close) return ::testing::AssertionSuccess() << "a window asked to close";
        if (!changed || after == before) return ::testing::AssertionFailure() << "nothing changed";
        return ::testing::AssertionSuccess() << describe_difference(before, after);
    }

    // Puts the desktop back as `initial` was, after a shortcut acted.
    ::testing::AssertionResult restore(const DesktopState& initial) {
        take_markers();
        DesktopState now = state();
        for (int attempt = 0; attempt < 3 && !(now == initial); ++attempt) {
            // A move, a resize, a menu or a window switcher holds the keyboard
            // until Escape.
            if (now.keyboard_held || now.popups != initial.popups) server->key("Escape");
            std::vector<ManagedWindow> places;
            for (auto& witness : witnesses)
                for (const ManagedWindow& w : initial.windows)
                    if (w.window == witness->window()) places.push_back(w);
            // A window still out of place after a first try is maximised
            // before it is put back: KWin moves a tiled window no other way.
            if (attempt > 0)
                for (const ManagedWindow& w : places)
                    for (const ManagedWindow& n : now.windows)
                        if (n.window == w.window && !(n.place == w.place)) {
                            ask_to_maximize(server->display(), w.window);
                            window_manager_answers(server->display());
                        }
            ask_to_restore(server->display(), initial, places, initial.active);
            // The active window once the workspaces are back.
            eventually(
                [&] {
                    now = state();
                    return now.current_workspace == initial.current_workspace &&
                           now.workspaces == initial.workspaces && now.showing_desktop == initial.showing_desktop;
                },
                3s);
            window_manager_answers(server->display());
            for (auto& witness : witnesses)
                if (witness->window() == initial.active) witness->come_forward();
            eventually([&] { return (now = state()) == initial; }, 3s);
        }
        for (auto& witness : witnesses) witness->asked_to_close();  // read and forgotten
        if (now == initial) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << describe_difference(initial, now);
    }

    // Sends every shortcut to whatever has the keyboard, then waits until
    // the window manager has handled them all.
    void send_shortcuts() {
        for (const Shortcut& shortcut : GetParam().shortcuts) ASSERT_TRUE(server->key(shortcut.chord)) << shortcut.chord;
        ASSERT_TRUE(window_manager_answers(server->display())) << "the window manager does not answer";
        // What a shortcut starts (openbox's marker command) may take a moment more.
        std::this_thread::sleep_for(500ms);
    }

    // No shortcut acted since `before`.
    void expect_none_acted(const DesktopState& before, const std::string& when) {
        EXPECT_EQ(take_markers(), std::vector<std::string>{}) << when;
        const DesktopState after = state();
        EXPECT_TRUE(after == before) << when << ": " << describe_difference(before, after);
        for (auto& witness : witnesses) EXPECT_FALSE(witness->asked_to_close()) << when;
    }

    // Home, then `letter` painted in the top-left slot.
    void home_then_paint(const std::string& letter) {
        ASSERT_TRUE(server->key("Home"));
        std::this_thread::sleep_for(300ms);  // taken alone, not drained by the next key
        ASSERT_TRUE(paints(letter, 0, static_cast<std::uint8_t>(letter[0])));
    }

    // The toy's cells once they have stopped changing.
    Cells settled_cells() {
        Cells last, now;
        eventually([&] {
            if (!screen_reads(*server, [](const Cells&) { return true; }, now)) return false;
            const bool same = now == last;
            last = now;
            if (!same) std::this_thread::sleep_for(200ms);
            return same;
        });
        return last;
    }

    std::string markers;
    std::unique_ptr<WindowManager> manager;
    std::vector<std::unique_ptr<Popup>> witnesses;
};

TEST_P(UnderWindowManager, NoShortcutActsWhileTheToyRunsNorAfterPopupsTookTheFocus) {
    if (IsSkipped() || HasFatalFailure()) return;
    // Two windows of another client, one of them active, on the second of
    // the workspaces, so that switching windows and workspaces has
    // somewhere to go.
    witnesses.push_back(std::make_unique<Popup>(server->display(), Area{60, 60, 240, 160}));
    witnesses.push_back(std::make_unique<Popup>(server->display(), Area{360, 260, 240, 160}));
    for (auto& witness : witnesses) ASSERT_TRUE(witness->wait_until_viewable());
    DesktopState wanted = settled_state();
    if (wanted.workspaces > 1) {
        wanted.current_workspace = 1;
        for (auto& w : wanted.windows) w.workspace = 1;
    }
    bool arranged = false;
    for (int attempt = 0; attempt < 3 && !arranged; ++attempt) {
        ask_to_restore(server->display(), wanted, wanted.windows, witnesses[0]->window());
        arranged = eventually([&] { return state().current_workspace == wanted.current_workspace; }, 5s);
    }
    ASSERT_TRUE(arranged) << "the window manager did not change the workspace";
    // The window manager's notice of the workspace change goes away.
    ASSERT_TRUE(eventually([&] { return state().popups <= wanted.popups; }));
    DesktopState initial;
    ASSERT_TRUE(eventually([&] {
        witnesses[0]->come_forward();
        initial = settled_state();
        return initial.active == witnesses[0]->window();
    })) << "the first window does not become the active one";
    ASSERT_EQ(initial.current_workspace, wanted.current_workspace);

    // Without the toy, every shortcut acts.
    std::vector<std::string> idle;
    for (const Shortcut& shortcut : GetParam().shortcuts) {
        // A window manager busy with the keys before may miss a chord sent
        // by XTEST within microseconds: it has three tries.
        ::testing::AssertionResult result = ::testing::AssertionFailure();
        for (int attempt = 0; attempt < 3 && !result; ++attempt) {
            result = acts(shortcut, initial);
            ASSERT_TRUE(restore(initial)) << "after " << shortcut.chord;
        }
        std::printf("%s without the toy: %s\n", shortcut.chord, result.message());
        if (!result) idle.push_back(shortcut.chord);
    }
    ASSERT_EQ(idle, std::vector<std::string>{}) << "these shortcuts did nothing without the toy";

    // With the toy, none: every key is the toy's.
    toy = std::make_unique<WindowToy>(*server, GLYPHPAD_WINDOW_BINARY, manager->session_env());
    ASSERT_TRUE(screen_shows(*server, legend_screen())) << toy->standard_error();
    const DesktopState with_toy = settled_state();
    send_shortcuts();
    expect_none_acted(with_toy, "with the toy");
    ASSERT_TRUE(toy->running());
    home_then_paint("q");

    // Popups take the focus, one after another.
    const std::string letters = "abcdefg";
    for (std::size_t round = 0; round < letters.size(); ++round) {
        const std::string when = "popup " + std::to_string(round + 1);
        const Cells shown = settled_cells();
        auto popup = std::make_unique<Popup>(server->display(), Area{640, 480, 120, 80});
        ASSERT_TRUE(popup->take_focus()) << when << ": the popup did not get the focus";
        const DesktopState with_popup = settled_state();
        ASSERT_TRUE(popup->has_focus()) << when;
        const auto covered = popup->outer_rect();
        ASSERT_TRUE(covered) << when;
        // A letter typed at once paints in the toy, and no key reaches the popup.
        Cells expected = shown;
        ASSERT_TRUE(server->key("Home"));
        std::this_thread::sleep_for(300ms);  // taken alone, not drained by the next key
        ASSERT_TRUE(server->key(std::string(1, letters[round])));
        paint_slot(expected, 0, static_cast<std::uint8_t>(letters[round]));
        EXPECT_TRUE(screen_shows(*server, expected, 10s, {*covered})) << when;
        ASSERT_TRUE(server->key("alt+F4"));
        paint_slot(expected, 1, 227);  // Alt+F4: the PC's extended code 107
        EXPECT_TRUE(screen_shows(*server, expected, 10s, {*covered})) << when;
        EXPECT_EQ(popup->keys_received(), 0) << when;
        EXPECT_FALSE(popup->asked_to_close()) << when << ": Alt+F4 reached the window manager";
        send_shortcuts();
        expect_none_acted(with_popup, when);
        EXPECT_EQ(popup->keys_received(), 0) << when;
        ASSERT_TRUE(toy->running()) << when;
        ASSERT_FALSE(HasFailure()) << when;
    }
}

// Another client holds the keyboard when the toy starts (a password prompt,
// a screen locker that is closing); the focus then moves to a window of
// another client, with the pointer on it, and the holder lets go 3 s later.
// No event of the toy's own windows tells it so: within a second of the holder's letting go the
// toy holds the keyboard all the same, the focused window gets no key and no
// shortcut acts.
TEST_P(UnderWindowManager, AGrabHeldAtTheStartIsWaitedForAfterTheFocusMovedAway) {
    if (IsSkipped() || HasFatalFailure()) return;
    KeyboardHolder holder(server->display());
    ASSERT_EQ(holder.grab(), GrabResult::success);
    toy = std::make_unique<WindowToy>(*server, GLYPHPAD_WINDOW_BINARY, manager->session_env());
    ASSERT_TRUE(screen_shows(*server, legend_screen())) << toy->standard_error();
    witnesses.push_back(std::make_unique<Popup>(server->display(), Area{640, 480, 120, 80}));
    ASSERT_TRUE(witnesses[0]->take_focus()) << "the other window did not get the focus";
    // The pointer on that window, as after a click there: the X server then
    // tells the toy's window nothing when the holder lets go.
    ASSERT_EQ(server->run("xdotool mousemove 700 520"), 0);
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(witnesses[0]->has_focus());
    ASSERT_TRUE(toy->running());

    holder.release();
    EXPECT_TRUE(eventually([&] { return grab_keyboard(server->display()) == GrabResult::already_grabbed; }, 1s))
        << "the toy did not take the keyboard within a second";
    ASSERT_TRUE(server->key("Home"));
    std::this_thread::sleep_for(300ms);  // taken alone, not drained by the next key
    Cells expected = legend_screen();
    ASSERT_TRUE(server->key("z"));
    paint_slot(expected, 0, 'z');
    const auto covered = witnesses[0]->outer_rect();
    ASSERT_TRUE(covered);
    EXPECT_TRUE(screen_shows(*server, expected, 10s, {*covered}));
    const DesktopState with_toy = settled_state();
    send_shortcuts();
    expect_none_acted(with_toy, "after the holder let go");
    EXPECT_EQ(witnesses[0]->keys_received(), 0);
    EXPECT_TRUE(witnesses[0]->has_focus()) << "the focus moved";
    EXPECT_TRUE(toy->running());
}

INSTANTIATE_TEST_SUITE_P(Managers, UnderWindowManager, ::testing::Values(xfwm4, openbox, mutter, marco, kwin),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glyphpad::testing::window

namespace glyphpad::testing::window {
namespace {

// mutter, as the compositor it always is in X11 mode, could miss the first
// frames of a new window and show black until a key was pressed. Every start
// shows the legend within 2 s of the window's appearing.
class StartUnderMutter : public WindowTest {};

TEST_F(StartUnderMutter, EveryStartShowsTheLegendWithin2s) {
    if (!program_found("mutter") || !program_found("dbus-run-session")) {
        if (in_ci()) FAIL() << "mutter or dbus-run-session is not installed (tools/test.sh installs them)";
        GTEST_SKIP() << "mutter or dbus-run-session is not installed";
    }
    start_server();
    if (IsSkipped()) return;
    WindowManager manager(*server, {"mutter", "--x11", "--replace"});
    ASSERT_TRUE(manager.wait_until_ready()) << manager.why_not();
    auto window_shown = [&] {
        const auto now = read_desktop_state(server->display(), false);
        return now && std::any_of(now->windows.begin(), now->windows.end(),
                                  [](const ManagedWindow& w) { return w.viewable; });
    };
    for (int start = 1; start <= 20; ++start) {
        toy = std::make_unique<WindowToy>(*server, GLYPHPAD_WINDOW_BINARY, manager.session_env());
        // From the moment mutter shows the toy's window.
        ASSERT_TRUE(eventually(window_shown, 30s)) << "start " << start << ": no window";
        EXPECT_TRUE(screen_shows(*server, legend_screen(), 2s)) << "start " << start;
        toy->signal(SIGTERM);
        ASSERT_TRUE(toy->wait_for_end()) << "start " << start;
        toy.reset();
        ASSERT_TRUE(eventually([&] { return !window_shown(); })) << "start " << start << ": the window stays";
    }
    manager.stop();
}

}  // namespace
}  // namespace glyphpad::testing::window

namespace glyphpad::testing::window {
namespace {

// A click on the black window of another monitor, while the pointer is free
// (a popup has the focus), is taken there: it never reaches the root window,
// where openbox opens its root menu.
class OpenboxOnTwoMonitors : public WindowTest {};

TEST_F(OpenboxOnTwoMonitors, ARightClickOnTheBlackMonitorOpensNoRootMenu) {
    if (!program_found("openbox") || !program_found("dbus-run-session")) {
        if (in_ci()) FAIL() << "openbox or dbus-run-session is not installed (tools/test.sh installs them)";
        GTEST_SKIP() << "openbox or dbus-run-session is not installed";
    }
    constexpr Monitor first{1024, 768}, second{800, 600};
    server = std::make_unique<XServer>(std::vector<Monitor>{first, second});
    if (!server->ready()) {
        if (in_ci()) FAIL() << "no X server with two monitors: " << server->why_not();
        GTEST_SKIP() << "no X server with two monitors: " << server->why_not();
    }
    const std::string markers = server->runtime_dir() + "/markers";
    ::mkdir(markers.c_str(), 0700);
    const std::string root_menu = markers + "/Root-Right";
    WindowManager manager(*server, {"openbox", "--config-file", GLYPHPAD_OPENBOX_RC}, {"GLYPHPAD_MARKERS=" + markers});
    ASSERT_TRUE(manager.wait_until_ready()) << manager.why_not();
    const std::string on_black = "xdotool mousemove " + std::to_string(first.width + 300) + " 300";

    // Without the toy, the click there opens the root menu.
    ASSERT_EQ(server->run(on_black + " click 3"), 0);
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(root_menu); }, 5s))
        << "a right-click on the root window does nothing even without the toy";
    std::filesystem::remove(root_menu);
    ASSERT_EQ(server->run("xdotool mousemove 100 100"), 0);

    toy = std::make_unique<WindowToy>(*server, GLYPHPAD_WINDOW_BINARY, manager.session_env());
    Screenshot first_monitor = [this, first]() -> std::optional<Picture> {
        auto shot = server->screenshot();
        if (!shot || shot->width < first.width || shot->height < first.height) return std::nullopt;
        return shot->part(0, 0, first.width, first.height);
    };
    ASSERT_TRUE(screen_shows(first_monitor, legend_screen())) << toy->standard_error();
    Popup popup(server->display(), Area{800, 600, 120, 80});
    ASSERT_TRUE(popup.take_focus()) << "the popup did not get the focus";
    ASSERT_EQ(server->run(on_black), 0);
    const auto pointer = move_pointer(server->display(), 0, 0);
    ASSERT_TRUE(pointer);
    ASSERT_GE(pointer->first, first.width) << "the pointer is not on the black monitor";
    ASSERT_EQ(server->run("xdotool click 3"), 0);
    ASSERT_TRUE(window_manager_answers(server->display()));
    std::this_thread::sleep_for(1s);  // what the binding starts
    EXPECT_FALSE(std::filesystem::exists(root_menu)) << "the click reached the root window";
    EXPECT_TRUE(toy->running());
    manager.stop();
}

}  // namespace
}  // namespace glyphpad::testing::window
