#include "session/keyboard_watch.hpp"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "session/server_keys.hpp"

namespace glyphpad::session {

namespace {

constexpr unsigned long keymap_notices = XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbCompatMapNotifyMask;

int end_quietly(Display*) { ::_exit(0); }

bool has_keys(const XIDeviceInfo& device) {
    for (int i = 0; i < device.num_classes; ++i)
        if (device.classes[i]->type == XIKeyClass) return true;
    return false;
}

}  // namespace

std::unique_ptr<KeyboardWatch> KeyboardWatch::open(const char* display_name, std::string& why_not) {
    Display* display = XOpenDisplay(display_name);
    if (display == nullptr) {
        const char* name = display_name != nullptr ? display_name : std::getenv("DISPLAY");
        why_not = std::string("Cannot open display \"") + (name != nullptr ? name : "") + "\"";
        return nullptr;
    }
    // A program this one runs must not inherit the connection.
    ::fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
    int input_opcode = 0, event = 0, error = 0;
    int major = 2, minor = 0;
    if (!XQueryExtension(display, "XInputExtension", &input_opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success) {
        why_not = "the X server has no XInput 2: the keyboards that come later cannot be watched";
        XCloseDisplay(display);
        return nullptr;
    }
    int xkb_opcode = 0, xkb_event_base = 0;
    int xkb_major = XkbMajorVersion, xkb_minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &xkb_opcode, &xkb_event_base, &error, &xkb_major, &xkb_minor)) {
        why_not = "the X server has no XKB: its keymaps cannot be changed";
        XCloseDisplay(display);
        return nullptr;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_HierarchyChanged);
    XIEventMask mask{XIAllDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    return std::unique_ptr<KeyboardWatch>(new KeyboardWatch(display, input_opcode, xkb_event_base));
}

KeyboardWatch::KeyboardWatch(Display* display, int input_opcode, int xkb_event_base)
    : display_(display), input_opcode_(input_opcode), xkb_event_base_(xkb_event_base) {}

KeyboardWatch::~KeyboardWatch() { XCloseDisplay(display_); }

// Master and slave keyboards alike, floating ones too: each device with
// keys has a keymap of its own, and the server acts on the keymap of the
// device a key comes from. Nothing when the devices cannot be listed.
std::optional<std::vector<Keyboard>> KeyboardWatch::keyboards() {
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display_, XIAllDevices, &count);
    if (devices == nullptr) return std::nullopt;
    std::vector<Keyboard> found;
    for (int i = 0; i < count; ++i)
        if (has_keys(devices[i])) found.push_back({devices[i].deviceid, devices[i].name});
    XIFreeDeviceInfo(devices);
    return found;
}

// XKB's notices come only for the devices asked about; asking again is harmless.
void KeyboardWatch::ask_for_keymap_notices(int device) {
    XkbSelectEvents(display_, static_cast<unsigned>(device), keymap_notices, keymap_notices);
}

bool KeyboardWatch::turn_off_everywhere(const char* program_name) { return turn_off_everywhere(program_name, true); }

bool KeyboardWatch::turn_off_everywhere(const char* program_name, bool retry) {
    XErrorTrap trap(display_);
    const auto all = keyboards();
    if (!all || all->empty()) {  // a server has a master keyboard at least
        std::fprintf(stderr, "%s: the X server's keyboards cannot be listed: their keys cannot be turned off\n",
                     program_name);
        return false;
    }
    std::set<int> failed;
    for (const Keyboard& keyboard : *all) {
        const bool failed_before = failed_.count(keyboard.device) != 0;
        if (failed_before && !retry) {
            failed.insert(keyboard.device);
            continue;
        }
        ask_for_keymap_notices(keyboard.device);
        if (turn_server_keys_off(display_, keyboard.device) != KeysOff::failed) continue;
        failed.insert(keyboard.device);
        if (!failed_before)
            std::fprintf(stderr,
                         "%s: the X server's own keys (VT switching, ending the server) could not be turned off on "
                         "the keyboard \"%s\" (device %d): its keymap cannot be changed\n",
                         program_name, keyboard.name.c_str(), keyboard.device);
    }
    failed_ = failed;
    return failed.empty();
}

KeyboardWatch::Notice KeyboardWatch::notice_in(XEvent& event) {
    if (event.type == GenericEvent)
        return event.xcookie.extension == input_opcode_ && event.xcookie.evtype == XI_HierarchyChanged ? Notice::keyboards
                                                                                                       : Notice::none;
    if (event.type != xkb_event_base_) return Notice::none;
    switch (reinterpret_cast<XkbEvent*>(&event)->any.xkb_type) {
    case XkbNewKeyboardNotify: return Notice::keyboards;
    case XkbMapNotify:
    case XkbCompatMapNotify: return Notice::keymap;
    default: return Notice::none;
    }
}

void KeyboardWatch::keep_off(const char* program_name) {
    XSetIOErrorHandler(end_quietly);
    for (;;) {
        // Blocks until the server sends something; then takes every event
        // already there, so that a burst of notices makes one pass.
        XEvent event;
        XNextEvent(display_, &event);
        Notice notice = notice_in(event);
        while (XPending(display_) > 0) {
            XNextEvent(display_, &event);
            notice = std::max(notice, notice_in(event));
        }
        if (notice == Notice::none) continue;
        // Each change a pass makes brings a map notice of its own, after
        // which the next pass finds nothing left to change. A keyboard that
        // failed is tried again only for a device added or a keymap
        // replaced, so that a change the server takes but does not keep
        // cannot bring pass after pass.
        turn_off_everywhere(program_name, notice == Notice::keyboards);
    }
}

}  // namespace glyphpad::session
