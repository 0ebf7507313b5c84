// A private sway for one test: headless (no GPU, no input devices), two
// outputs side by side, a blue background, Xwayland, and bindings that each
// leave a marker file when they fire. The keyboard is a virtual one of the
// tests' own with the standard us keymap; screenshots come from grim. sway
// refuses to run as root: as root the tests run it, and every client of it,
// as an unprivileged account (see tests/window/test_account.hpp).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/window/picture.hpp"
#include "tests/window/test_account.hpp"
#include "tests/window/x_session.hpp"

namespace glyphpad::testing::wayland {

using window::Account;
using window::Monitor;
using window::OwnedDirectory;
using window::Picture;
using window::Screenshot;

// A binding in sway's config whose command leaves the marker `name`.
struct Binding {
    const char* name;
    const char* keys;   // sway's bindsym keys, e.g. "Mod4+Return"
    const char* chord;  // the same for the virtual keyboard, e.g. "super+Return"
};

// The outputs, from the left; the toy's window goes on the first (the
// pointer starts there).
inline constexpr Monitor first_output{1024, 768};
inline constexpr Monitor second_output{800, 600};
inline constexpr std::uint32_t desktop_blue = 0x3366cc;

// A program started as the session's account, in a process group of its own
// and with nothing but `environment`: standard input /dev/null unless given,
// standard output and error to files (the same one when the paths are) or
// standard output to a descriptor given.
class Client {
public:
    Client(const Account& account, const std::vector<std::string>& command, const std::vector<std::string>& environment,
           const std::string& output_path, const std::string& error_path, int input = -1, int output = -1);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Its wait status once it has ended; nothing when it still runs when the
    // time is up.
    std::optional<int> wait_for_end(std::chrono::milliseconds timeout);
    // Whether nothing of it is left: no process in its group.
    bool gone_entirely() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

class SwaySession {
public:
    // ready() says whether it came up; why_not() why it did not.
    explicit SwaySession(const std::vector<Binding>& bindings);
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    bool ready() const { return ready_; }
    const std::string& why_not() const { return why_not_; }
    const Account& account() const { return account_; }
    // The environment a desktop gives its programs: both the Wayland
    // compositor and its Xwayland, the session's runtime directory.
    std::vector<std::string> desktop_environment() const;
    // A file in the session's directory (logs, copies of programs).
    std::string path(const std::string& name) const;
    // A copy of a program the account may run; its path.
    std::string program(const std::string& from, const std::string& name) const;
    // A file in the session's directory that the account owns; its path.
    std::string write(const std::string& name, const std::string& text) const;

    // Types a line of chords on the virtual keyboard; whether the compositor
    // took them all.
    bool type(const std::string& chords);
    // A screenshot of one output ("HEADLESS-1", "HEADLESS-2").
    Screenshot output(const std::string& name) const;
    // A screenshot of the pixels from (x, y) in the layout of the outputs.
    Screenshot area(int x, int y, int width, int height) const;
    // The session's runtime directory, where the Wayland sockets are.
    const std::string& runtime_dir() const { return runtime_dir_; }
    // A screenshot from another compositor running nested in this one, by
    // its socket's name: of its output `name`, or of all of them ("").
    Screenshot nested_output(const std::string& wayland_display, const std::string& name) const;
    // swaymsg with these arguments; whether sway reported success.
    bool swaymsg(const std::vector<std::string>& arguments) const;
    // Whether the binding's marker is there; removes all of them.
    bool fired(const std::string& name) const;
    void clear_markers() const;
    // Waits until sway has run every command of bindings that fired before
    // now (a command of its own leaves the last marker), then a little more.
    bool settle() const;
    // The compositor killed (SIGKILL), as when it crashes.
    void kill_compositor();

private:
    // The standard output of a client of this compositor (or of the one
    // named), when it succeeded.
    std::optional<std::string> output_of(const std::vector<std::string>& command,
                                         const std::string& wayland_display = "") const;

    bool ready_ = false;
    std::string why_not_;
    Account account_;
    std::unique_ptr<OwnedDirectory> directory_;
    std::string runtime_dir_, markers_, wayland_display_, x_display_, sway_socket_;
    std::unique_ptr<Client> sway_;
    std::unique_ptr<Client> keyboard_;
    int keyboard_in_ = -1, keyboard_out_ = -1;
};

}  // namespace glyphpad::testing::wayland
