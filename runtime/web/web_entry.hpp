// The browser host, as the browser toy's entry (runtime/entry) starts it.
#pragma once

namespace glyphpad::web {

// The page is always there to run on.
bool can_run_here();
// Runs the program on the page; it never returns once the program started.
int run(void (*program)());

}  // namespace glyphpad::web
