// While the toy runs it holds the keyboard and the pointer; every way it
// ends gives them back: the key after a stop, a signal from outside, a
// crash. A lost display ends it with status 0. Caps Lock is as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/window/window_fixture.hpp"

namespace glyphpad::testing::window {
namespace {

using WindowHandBack = WindowTest;

TEST_F(WindowHandBack, AnotherClientsKeyboardGrabIsRefusedUntilTheToyHasEnded) {
    start_toy();
    if (IsSkipped() || HasFatalFailure()) return;
    EXPECT_EQ(grab_keyboard(server->display()), GrabResult::already_grabbed);
    EXPECT_EQ(grab_pointer(server->display()), GrabResult::already_grabbed);
    ASSERT_TRUE(server->key("ctrl+Pause"));
    Cells expected = legend_screen();
    ConsoleText(expected, 10, 1).text("*Break*").line_end().text(prompt);
    ASSERT_TRUE(screen_shows(*server, expected));
    EXPECT_EQ(grab_keyboard(server->display()), GrabResult::already_grabbed);  // still, at the prompt
    ASSERT_TRUE(key_ends_with_status_0("Return"));
    EXPECT_EQ(grab_keyboard(server->display()), GrabResult::success);
    EXPECT_EQ(grab_pointer(server->display()), GrabResult::success);
}

struct Ending {
    const char* name;
    int signal;
};

void PrintTo(const Ending& e, std::ostream* out) { *out << e.name; }

class SignalEnd : public WindowTest, public ::testing::WithParamInterface<Ending> {};

// From outside (TERM, INT, QUIT, HUP): at once, no report, as the signal
// ends a process. A crash (SEGV) too; the X server lets go of a dead
// client's grabs.
TEST_P(SignalEnd, EndsAtOnceAndGivesTheKeyboardAndPointerBack) {
    start_toy();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(grab_keyboard(server->display()), GrabResult::already_grabbed);
    toy->signal(GetParam().signal);
    const auto status = toy->wait_for_end(std::chrono::seconds(5));
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(killed_by(*status, GetParam().signal)) << describe_status(*status);
    EXPECT_EQ(grab_keyboard(server->display()), GrabResult::success);
    EXPECT_EQ(grab_pointer(server->display()), GrabResult::success);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalEnd,
                         ::testing::Values(Ending{"term", SIGTERM}, Ending{"int", SIGINT}, Ending{"quit", SIGQUIT},
                                           Ending{"hup", SIGHUP}, Ending{"crash", SIGSEGV}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowHandBack, ALostDisplayEndsTheToyWithStatus0) {
    start_toy();
    if (IsSkipped() || HasFatalFailure()) return;
    server->stop();
    EXPECT_TRUE(ends_with_status_0());
}

TEST_F(WindowHandBack, CapsLockIsAsItWasAtTheStart) {
    start_toy();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_FALSE(caps_lock_on(server->display()));
    ASSERT_TRUE(server->key("Caps_Lock"));
    ASSERT_TRUE(paints("a", 0, 'A'));  // the layout's text follows Caps Lock
    ASSERT_TRUE(caps_lock_on(server->display()));
    ASSERT_TRUE(server->key("ctrl+Pause"));
    Cells shown;
    ASSERT_TRUE(screen_reads(
        *server, [](const Cells& cells) { return cells.at(9, 1) == 'H' && cells.at(9, 2) == 'i'; }, shown));
    ASSERT_TRUE(key_ends_with_status_0("Return"));
    EXPECT_FALSE(caps_lock_on(server->display()));
}

// A window manager's close request, mouse buttons and the wheel change
// nothing: the toy plays on.
TEST_F(WindowHandBack, CloseRequestsAndTheMouseAreIgnored) {
    start_toy();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_GT(send_close_requests(server->display()), 0);
    ASSERT_EQ(server->run("xdotool click 1 click 3 click 4 click 5"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(toy->running());
    ASSERT_TRUE(paints("b", 0, 'b'));
    Cells expected = legend_screen();
    paint_slot(expected, 0, 'b');
    EXPECT_TRUE(screen_shows(*server, expected));
}

// SDL reads these from the environment. Inherited from a parent's session,
// none of them loosens the toy's hold: the keyboard and pointer grabs hold,
// a close request closes nothing, the window class stays the one the
// desktop entry names, and SIGTERM still ends the toy as the signal does.
TEST_F(WindowHandBack, AnInheritedEnvironmentCannotLoosenTheHold) {
    start_server();
    if (IsSkipped()) return;
    toy = std::make_unique<WindowToy>(*server, GLYPHPAD_WINDOW_BINARY,
                                      std::vector<std::string>{"SDL_GRAB_KEYBOARD=0",
                                                               "SDL_ALLOW_ALT_TAB_WHILE_GRABBED=1",
                                                               "SDL_VIDEO_MINIMIZE_ON_FOCUS_LOSS=1",
                                                               "SDL_QUIT_ON_LAST_WINDOW_CLOSE=1",
                                                               "SDL_NO_SIGNAL_HANDLERS=0",
                                                               "SDL_VIDEO_X11_WMCLASS=other-class"});
    ASSERT_TRUE(screen_shows(*server, legend_screen())) << toy->standard_error();
    EXPECT_EQ(grab_keyboard(server->display()), GrabResult::already_grabbed);
    EXPECT_EQ(grab_pointer(server->display()), GrabResult::already_grabbed);
    EXPECT_EQ(window_classes(server->display()), std::vector<std::string>{"glyphpad-window/glyphpad-window"});
    ASSERT_GT(send_close_requests(server->display()), 0);
    ASSERT_TRUE(paints("a", 0, 'a'));
    ASSERT_TRUE(toy->running());
    toy->signal(SIGTERM);
    const auto status = toy->wait_for_end(std::chrono::seconds(5));
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(killed_by(*status, SIGTERM)) << describe_status(*status);
}

// A toy nobody could see must not run: a display named that cannot be
// opened ends it at once with status 1 and the reason, rather than play
// unseen while the child types into the desktop. An inherited
// SDL_VIDEODRIVER naming a driver whose windows are not shown changes
// nothing: the toy is on the X server all the same.
TEST_F(WindowHandBack, AToyThatCouldNotBeSeenEndsWithStatus1AndNoVideoDriverHidesIt) {
    start_server();
    if (IsSkipped()) return;
    // A number no test's server takes (each takes the lowest free one), so
    // that no server started meanwhile answers there.
    toy = std::make_unique<WindowToy>(*server, GLYPHPAD_WINDOW_BINARY, std::vector<std::string>{"DISPLAY=:9999"});
    const auto status = toy->wait_for_end(std::chrono::seconds(10));
    ASSERT_TRUE(status) << "still running, unseen";
    EXPECT_TRUE(exited_with(*status, 1)) << describe_status(*status);
    EXPECT_NE(toy->standard_error().find("no display"), std::string::npos) << toy->standard_error();
    for (const char* driver : {"offscreen", "dummy"}) {
        SCOPED_TRACE(driver);
        toy = std::make_unique<WindowToy>(*server, GLYPHPAD_WINDOW_BINARY,
                                          std::vector<std::string>{std::string("SDL_VIDEODRIVER=") + driver});
        EXPECT_TRUE(screen_shows(*server, legend_screen())) << toy->standard_error();
        EXPECT_EQ(grab_keyboard(server->display()), GrabResult::already_grabbed);
        toy.reset();
    }
}

// A start that fails once the grabs are asked for (here: the window gets no
// surface) ends through the one end, as every other end does, with the same
// status 1 and reason as a start that failed before: never through exit(),
// past the hand-back.
TEST_F(WindowHandBack, AStartThatFailsAfterTheGrabsWereAskedForEndsThroughTheOneEnd) {
    start_server();
    if (IsSkipped()) return;
    toy = std::make_unique<WindowToy>(*server, GLYPHPAD_WINDOW_TEST_BUILD_BINARY,
                                      std::vector<std::string>{"GLYPHPAD_TEST_NO_FIRST_SURFACE=1", "GLYPHPAD_TEST_SAY_EXIT=1"});
    const auto status = toy->wait_for_end(std::chrono::seconds(10));
    ASSERT_TRUE(status) << "still running without a surface";
    EXPECT_TRUE(exited_with(*status, 1)) << describe_status(*status);
    const std::string errors = toy->standard_error();
    const std::string reason = "glyphpad-window: the window got no surface to draw on (SDL's video driver x11)";
    const std::string hint = " (the terminal toy is glyphpad)\n";
    ASSERT_EQ(errors.rfind(reason, 0), 0u) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line only: " << errors;
    EXPECT_EQ(errors.substr(errors.size() - std::min(errors.size(), hint.size())), hint) << errors;
    EXPECT_EQ(errors.find("exit() ran"), std::string::npos) << "left through exit(), not the one end";
    EXPECT_EQ(grab_keyboard(server->display()), GrabResult::success);
}

}  // namespace
}  // namespace glyphpad::testing::window
