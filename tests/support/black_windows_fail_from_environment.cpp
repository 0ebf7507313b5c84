// Linked into the window toy's test build alone (glyphpad-window-test-build),
// never into an installed program: with GLYPHPAD_TEST_NO_BLACK_WINDOWS=1 no
// black window for another display can be made, so that a test sees that
// the toy says so.
#include <cstdlib>
#include <string_view>

#include "runtime/window/x11/other_displays.hpp"

namespace {

// Before main, so before any window is made.
const bool black_windows_fail = [] {
    const char* set = std::getenv("GLYPHPAD_TEST_NO_BLACK_WINDOWS");
    if (set == nullptr || std::string_view(set) != "1") return false;
    glyphpad::window::fail_black_windows_for_tests();
    return true;
}();

}  // namespace
