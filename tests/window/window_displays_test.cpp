// A desktop with several monitors: the toy's window fills the one with the
// pointer, every other one shows black, and the keyboard, the pointer and
// the focus stay with the toy's window. On Xorg (dummy driver) with one
// RandR output per monitor, as SDL sees a desktop's monitors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/window/window_fixture.hpp"

namespace glyphpad::testing::window {
namespace {

using WindowDisplays = WindowTest;

constexpr Monitor first{1024, 768}, second{800, 600}, third{640, 480};

Screenshot monitor_at(const XServer& server, int x, Monitor monitor) {
    return [&server, x, monitor]() -> std::optional<Picture> {
        auto shot = server.screenshot();
        if (!shot || shot->width < x + monitor.width || shot->height < monitor.height) return std::nullopt;
        return shot->part(x, 0, monitor.width, monitor.height);
    };
}

TEST_F(WindowDisplays, EveryOtherMonitorIsBlackAndNeitherFocusNorPointerNorKeysGoThere) {
    server = std::make_unique<XServer>(std::vector<Monitor>{first, second});
    if (!server->ready()) {
        const char* ci = std::getenv("CI");
        if (ci != nullptr && std::string(ci) == "true") FAIL() << "no X server with two monitors: " << server->why_not();
        GTEST_SKIP() << "no X server with two monitors: " << server->why_not();
    }
    // A desktop's blue shows on the second monitor until the toy covers it.
    ASSERT_EQ(server->run("xsetroot -solid '#3366cc'"), 0) << "xsetroot (x11-xserver-utils) is needed";
    ASSERT_TRUE(screen_is_all(monitor_at(*server, first.width, second), 0x3366cc));
    ASSERT_TRUE(server->run("xdotool mousemove 100 100") == 0);
    toy_screen = monitor_at(*server, 0, first);
    toy = std::make_unique<WindowToy>(*server, GLYPHPAD_WINDOW_BINARY);
    ASSERT_TRUE(screen_shows(toy_screen, legend_screen())) << toy->standard_error();
    EXPECT_TRUE(screen_is_all(monitor_at(*server, first.width, second), 0));

    EXPECT_EQ(focused_window(server->display()), (Area{0, 0, first.width, first.height}));
    // Before any other client tries a pointer grab: Xorg lets the pointer
    // out of the confining window after a refused XGrabPointer (the grab
    // itself holds: every click still goes to the toy).
    const auto pointer = move_pointer(server->display(), first.width + 300, 0);
    ASSERT_TRUE(pointer);
    EXPECT_LT(pointer->first, first.width) << "the pointer went onto the second monitor";
    EXPECT_EQ(grab_keyboard(server->display()), GrabResult::already_grabbed);
    EXPECT_EQ(grab_pointer(server->display()), GrabResult::already_grabbed);
    // A close request to every window, the black one too, closes nothing.
    ASSERT_GE(send_close_requests(server->display()), 2);
    ASSERT_TRUE(paints("a", 0, 'a'));

    // A monitor plugged in while the toy runs goes black too.
    ASSERT_TRUE(server->plug_in(third));
    EXPECT_TRUE(screen_is_all(monitor_at(*server, first.width + second.width, third), 0));
    EXPECT_EQ(focused_window(server->display()), (Area{0, 0, first.width, first.height}));
    ASSERT_TRUE(paints("b", 1, 'b'));
    Cells expected = legend_screen();
    paint_slot(expected, 0, 'a');
    paint_slot(expected, 1, 'b');
    EXPECT_TRUE(screen_shows(toy_screen, expected));

    ASSERT_TRUE(server->key("ctrl+Pause"));
    EXPECT_TRUE(key_ends_with_status_0("x"));
    EXPECT_EQ(grab_keyboard(server->display()), GrabResult::success);
}

// A display whose black window could not be made still shows the desktop:
// the toy says so on standard error, and plays on its own display.
TEST_F(WindowDisplays, ADisplayThatCouldNotBeCoveredIsSaid) {
    server = std::make_unique<XServer>(std::vector<Monitor>{first, second});
    if (!server->ready()) {
        const char* ci = std::getenv("CI");
        if (ci != nullptr && std::string(ci) == "true") FAIL() << "no X server with two monitors: " << server->why_not();
        GTEST_SKIP() << "no X server with two monitors: " << server->why_not();
    }
    ASSERT_EQ(server->run("xsetroot -solid '#3366cc'"), 0) << "xsetroot (x11-xserver-utils) is needed";
    ASSERT_TRUE(server->run("xdotool mousemove 100 100") == 0);
    toy_screen = monitor_at(*server, 0, first);
    toy = std::make_unique<WindowToy>(*server, GLYPHPAD_WINDOW_TEST_BUILD_BINARY,
                                      std::vector<std::string>{"GLYPHPAD_TEST_NO_BLACK_WINDOWS=1"});
    ASSERT_TRUE(screen_shows(toy_screen, legend_screen())) << toy->standard_error();
    EXPECT_TRUE(screen_is_all(monitor_at(*server, first.width, second), 0x3366cc));
    EXPECT_EQ(toy->standard_error(),
              "glyphpad-window: display 2 still shows the desktop: no black window could be made there "
              "(refused by the test build)\n");
    EXPECT_TRUE(paints("a", 0, 'a'));
}

}  // namespace
}  // namespace glyphpad::testing::window
