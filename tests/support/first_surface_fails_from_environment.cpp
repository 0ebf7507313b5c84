// Linked into the window toy's test build alone (glyphpad-window-test-build),
// never into an installed program: with GLYPHPAD_TEST_NO_FIRST_SURFACE=1 the
// window gets no surface at the start, after its grabs were asked for, so
// that a test sees how the toy ends then.
#include <cstdlib>
#include <string_view>

#include "runtime/window/window_host.hpp"

namespace {

// Before main, so before the window host is made.
const bool first_surface_fails = [] {
    const char* set = std::getenv("GLYPHPAD_TEST_NO_FIRST_SURFACE");
    if (set == nullptr || std::string_view(set) != "1") return false;
    glyphpad::window::fail_first_surface_for_tests();
    return true;
}();

}  // namespace
