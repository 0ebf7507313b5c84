// The terminal toy: the program on the terminal host.
#include "runtime/core/host.hpp"
#include "runtime/terminal/terminal_host.hpp"

namespace glyphpad {

int run_on_host(void (*program)()) {
    static TerminalHost terminal;
    set_host(&terminal);
    program();
    return 0;
}

}  // namespace glyphpad
