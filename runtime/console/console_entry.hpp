// The choice of host at start: the console host when the program's terminal
// is a Linux virtual console (KDGKBMODE answers on it, whatever TERM says) in
// text mode whose keyboard mode the program may change.
#pragma once

namespace glyphpad::console {

// Runs `program` on the console host, never to return, when the terminal is
// such a console; otherwise returns at once, having changed nothing.
void run_on_console_if_there(void (*program)());

}  // namespace glyphpad::console
