// A real window manager on a test's X server, as a desktop session runs it:
// under a D-Bus session bus of its own (dbus-run-session), with a home and
// configuration directories of its own in the server's runtime directory,
// GSettings from their defaults. Stopped with everything it started (one
// process group).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/window/x_session.hpp"

namespace glyphpad::testing::window {

// Whether `program` is found in PATH.
bool program_found(const std::string& program);

// The markers that the window manager's test bindings left in `directory`
// so far (each a file named after its shortcut), removed.
std::vector<std::string> take_markers(const std::string& directory);

class WindowManager {
public:
    // Runs `command` (its first word the program); `env` adds variables
    // ("NAME=value") to its environment.
    WindowManager(const XServer& server, const std::vector<std::string>& command,
                  const std::vector<std::string>& env = {});
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Waits until it manages the screen (its _NET_SUPPORTING_WM_CHECK window
    // is there); whether it does. why_not() says why not, with its log.
    bool wait_until_ready();
    const std::string& why_not() const { return why_not_; }
    // What a program the session starts gets: the session bus, the home and
    // the configuration directories.
    const std::vector<std::string>& session_env() const { return session_env_; }
    // The window manager's output so far.
    std::string log() const;
    void stop();

private:
    const XServer& server_;
    pid_t pid_ = -1;  // dbus-run-session, leader of the process group
    std::string directory_;
    std::string why_not_;
    std::vector<std::string> session_env_;
};

}  // namespace glyphpad::testing::window
