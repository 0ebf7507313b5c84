// One window toy at a time for one user on one display: the first holds an
// flock on a file of its own in $XDG_RUNTIME_DIR (else /tmp), named by the
// user id and the display, for as long as it lives. The kernel lets go of the
// lock with the process, however it ends (SIGKILL too), so the next toy can
// start.
#pragma once

#include <string>
#include <string_view>

namespace glyphpad::window {

// An X display's name as the X server knows it, so that every name of one
// display takes one lock: ":0", ":0.0" and "unix:0" are all ":0" (no host
// part, or "unix", is the local server, and the screen number is dropped).
// A name of another kind (a Wayland display's) is kept as it is.
std::string x_display_lock_name(std::string_view display);

// The lock file's name in `directory` for user `uid` on `display`. The
// display's name is kept to letters, digits, ':', '-' and '_' (anything else
// becomes '_'), so that it names no other directory.
std::string instance_lock_path(std::string_view directory, unsigned uid, std::string_view display);

enum class InstanceLock { taken, held_by_another, unavailable };

// Takes the lock for this process and keeps it until the process ends. The
// display is DISPLAY's name, else WAYLAND_DISPLAY's. `unavailable` when the
// file cannot be opened or locked for another reason (the toy then runs
// without one). DISPLAY's name is taken as x_display_lock_name gives it.
InstanceLock take_instance_lock();

}  // namespace glyphpad::window
