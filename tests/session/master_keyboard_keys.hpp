// Keys through a master keyboard other than the core one: XTEST takes a
// client's fake keys from the XTEST keyboard of its pointer's master
// keyboard, and the server acts on that device's keymap. (Apart from the
// tests themselves: Xlib's macros and gtest's names do not mix.)
#pragma once

#include <string>

namespace glyphpad::testing {

// Ctrl+Alt+Backspace on the server at `display` as a client whose pointer
// is the master pointer `pointer`; whether it was sent.
bool ctrl_alt_backspace_through_master(const std::string& display, int pointer);

}  // namespace glyphpad::testing
