// The terminal toy: the program on the terminal host, or on the console host
// when its terminal is a Linux virtual console.
#include "runtime/console/console_entry.hpp"
#include "runtime/core/host.hpp"
#include "runtime/terminal/terminal_host.hpp"

namespace glyphpad {

int run_on_host(void (*program)()) {
    console::run_on_console_if_there(program);
    static TerminalHost terminal;
    set_host(&terminal);
    program();
    return 0;
}

}  // namespace glyphpad
