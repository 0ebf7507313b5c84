// One window toy at a time on a display: a second one ends at once with
// status 1 and the reason, and the first plays on, its screen and its grab
// as they were; once the first has died, even of SIGKILL, a new one starts.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "tests/window/window_fixture.hpp"

namespace glyphpad::testing::window {
namespace {

using OneToy = WindowTest;

TEST_F(OneToy, ASecondToyEndsAtOnceWithStatus1AndTheFirstPlaysOnAsItWas) {
    start_toy();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(paints("a", 0, 'a'));

    WindowToy second(*server, GLYPHPAD_WINDOW_BINARY);
    const auto status = second.wait_for_end(std::chrono::seconds(10));
    ASSERT_TRUE(status) << "the second toy is still running";
    EXPECT_TRUE(exited_with(*status, 1)) << describe_status(*status);
    EXPECT_EQ(second.standard_error(), "glyphpad-window: GlyphPad is already running on this display\n");

    ASSERT_TRUE(toy->running());
    Cells expected = legend_screen();
    paint_slot(expected, 0, 'a');
    EXPECT_TRUE(screen_shows(*server, expected));
    EXPECT_EQ(grab_keyboard(server->display()), GrabResult::already_grabbed);
    EXPECT_TRUE(paints("b", 1, 'b'));
}

// ":N", ":N.0" and "unix:N" name one display: each other name finds the
// lock taken.
TEST_F(OneToy, OtherNamesOfTheDisplayFindItTaken) {
    start_toy();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string number = server->display().substr(server->display().rfind(':') + 1);
    for (const std::string& name : {":" + number + ".0", "unix:" + number}) {
        WindowToy second(*server, GLYPHPAD_WINDOW_BINARY, {"DISPLAY=" + name});
        const auto status = second.wait_for_end(std::chrono::seconds(10));
        ASSERT_TRUE(status) << name << ": the second toy is still running";
        EXPECT_TRUE(exited_with(*status, 1)) << name << ": " << describe_status(*status);
        EXPECT_EQ(second.standard_error(), "glyphpad-window: GlyphPad is already running on this display\n") << name;
    }
    ASSERT_TRUE(toy->running());
    EXPECT_TRUE(paints("a", 0, 'a'));
}

TEST_F(OneToy, ANewToyStartsOnceTheFirstWasKilled) {
    start_toy();
    if (IsSkipped() || HasFatalFailure()) return;
    toy->signal(SIGKILL);
    const auto status = toy->wait_for_end();
    ASSERT_TRUE(status && killed_by(*status, SIGKILL));
    // The screen is black once the first toy's window is gone.
    ASSERT_TRUE(screen_shows(*server, Cells{}));
    toy = std::make_unique<WindowToy>(*server, GLYPHPAD_WINDOW_BINARY);
    EXPECT_TRUE(screen_shows(*server, legend_screen())) << toy->standard_error();
    EXPECT_TRUE(toy->running());
}

}  // namespace
}  // namespace glyphpad::testing::window
