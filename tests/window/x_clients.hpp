// What other X clients see of the toy, asked with Xlib: whether the keyboard
// and the pointer can be grabbed, the lock state, close requests sent.
#pragma once

#include <string>

namespace glyphpad::testing::window {

enum class GrabResult { success, already_grabbed, other, no_display };

// Grabs with a connection of its own and lets go again at once.
GrabResult grab_keyboard(const std::string& display);
GrabResult grab_pointer(const std::string& display);
bool caps_lock_on(const std::string& display);
// A window manager's WM_DELETE_WINDOW request to every top-level window;
// how many were sent.
int send_close_requests(const std::string& display);

}  // namespace glyphpad::testing::window
