// Every keyboard device of an X server, and the ones that come later: the
// server's own keys turned off on each. The server tells of a device that
// is added (a keyboard plugged in, a Bluetooth one that reconnects, a new
// master device) by XInput 2's hierarchy event, and of a keymap replaced on
// a device (the master keyboard takes on the keymap of the device last
// typed on; a client loads another) by XKB's keyboard, map and
// compatibility map notices.
// Between them the watch blocks on the connection: it wakes only for them.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace glyphpad::session {

// A device with keys: its XInput id and its name.
struct Keyboard {
    int device;
    std::string name;
};

class KeyboardWatch {
public:
    // Connects to the display (the environment's DISPLAY when null) and asks
    // for the notices, before any keyboard is looked at, so that none added
    // meanwhile is missed. Null, with the reason in `why_not`, when the
    // server cannot be reached or lacks XInput 2 or XKB.
    static std::unique_ptr<KeyboardWatch> open(const char* display_name, std::string& why_not);
    ~KeyboardWatch();
    KeyboardWatch(const KeyboardWatch&) = delete;
    KeyboardWatch& operator=(const KeyboardWatch&) = delete;

    // Turns the server's keys off on every keyboard there is now, and says
    // on standard error, after `program_name`, each keyboard whose keymap
    // could not be changed (once, not again while it keeps failing).
    // Whether every keyboard has them off.
    bool turn_off_everywhere(const char* program_name);

    // Waits for notices and turns the server's keys off on every keyboard
    // after each, as above. Never returns: when the connection fails, the
    // server and the session are gone, and the program ends with status 0.
    [[noreturn]] void keep_off(const char* program_name);

private:
    KeyboardWatch(Display* display, int input_opcode, int xkb_event_base);
    std::optional<std::vector<Keyboard>> keyboards();
    // One pass over the keyboards; with `retry` false, those that failed
    // before are left as they are.
    bool turn_off_everywhere(const char* program_name, bool retry);
    void ask_for_keymap_notices(int device);
    // What an event tells: nothing of keyboards, a keymap changed, or a
    // keyboard added or removed or given a new keymap (the larger, the more).
    enum class Notice { none, keymap, keyboards };
    Notice notice_in(XEvent& event);

    Display* display_;
    int input_opcode_;
    int xkb_event_base_;
    std::set<int> failed_;  // the keyboards said to have failed, at the last pass
};

}  // namespace glyphpad::session
