// Linked into the window toy's test build alone (glyphpad-window-test-build),
// never into an installed program: with GLYPHPAD_TEST_SAY_EXIT=1 a way out
// through exit() (a return from main) writes "exit() ran" to standard error.
// The one end leaves through _exit() or the signal's death, never through
// exit(), whose handlers and destructors would run beside the toy's other
// threads and skip the hand-back; so a test sees which way the toy left.
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace {

void say_exit() {
    constexpr std::string_view text = "exit() ran\n";
    [[maybe_unused]] const ssize_t r = ::write(STDERR_FILENO, text.data(), text.size());
}

// Before main.
const bool exit_said = [] {
    const char* set = std::getenv("GLYPHPAD_TEST_SAY_EXIT");
    if (set == nullptr || std::string_view(set) != "1") return false;
    return std::atexit(say_exit) == 0;
}();

}  // namespace
