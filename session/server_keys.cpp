#include "session/server_keys.hpp"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>

#include <memory>

namespace glyphpad::session {

namespace {

int let_pass(Display*, XErrorEvent*) { return 0; }

bool is_server_action(unsigned char type) {
    // Every type past XKB's own is one of the server's private actions.
    return type == XkbSA_SwitchScreen || type == XkbSA_Terminate || type >= XkbSA_NumActions;
}

// How many of the server's actions the keymap's keys hold; with
// `turn_off`, each of them becomes NoAction in the client's copy.
int server_actions_on_keys(XkbDescPtr keymap, bool turn_off) {
    int found = 0;
    for (int key = keymap->min_key_code; key <= keymap->max_key_code; ++key) {
        if (!XkbKeyHasActions(keymap, key)) continue;
        XkbAction* actions = XkbKeyActionsPtr(keymap, key);
        for (int i = 0; i < XkbKeyNumActions(keymap, key); ++i) {
            if (!is_server_action(actions[i].type)) continue;
            ++found;
            if (turn_off) actions[i] = XkbAction{};  // all zero: XkbSA_NoAction
        }
    }
    return found;
}

// The same for the keymap's symbol interpretations, from which the server
// gives each key its actions (those whose actions were not set explicitly).
int server_actions_in_interpretations(XkbDescPtr keymap, bool turn_off) {
    int found = 0;
    for (int i = 0; i < keymap->compat->num_si; ++i) {
        XkbAnyAction& action = keymap->compat->sym_interpret[i].act;
        if (!is_server_action(action.type)) continue;
        ++found;
        if (turn_off) action = XkbAnyAction{};
    }
    return found;
}

struct FreeKeymap {
    void operator()(XkbDescPtr keymap) const { XkbFreeKeyboard(keymap, 0, True); }
};
using Keymap = std::unique_ptr<XkbDescRec, FreeKeymap>;

// The device's key types, symbols, actions and symbol interpretations
// (the actions' places in the client's copy follow from the symbols'
// widths); null when the device has no keymap to read.
Keymap keymap_of(Display* display, int device) {
    Keymap keymap(XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask,
                            static_cast<unsigned>(device)));
    if (!keymap || keymap->server == nullptr || keymap->map == nullptr) return nullptr;
    if (XkbGetCompatMap(display, XkbSymInterpMask, keymap.get()) != Success || keymap->compat == nullptr)
        return nullptr;
    return keymap;
}

bool still_there(Display* display, int device) {
    int count = 0;
    XIDeviceInfo* info = XIQueryDevice(display, device, &count);
    if (info == nullptr) return false;
    XIFreeDeviceInfo(info);
    return count == 1;
}

}  // namespace

XErrorTrap::XErrorTrap(Display* display) : display_(display), previous_(XSetErrorHandler(let_pass)) {}

XErrorTrap::~XErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
}

KeysOff turn_server_keys_off(Display* display, int device) {
    Keymap keymap = keymap_of(display, device);
    if (!keymap) return still_there(display, device) ? KeysOff::failed : KeysOff::gone;
    if (server_actions_in_interpretations(keymap.get(), true) > 0) {
        // With the interpretations changed, the server gives the keys their
        // actions again from them: any key a later keymap change touches
        // gets none of the server's actions either.
        XkbSetCompatMap(display, XkbSymInterpMask, keymap.get(), True);
        keymap = keymap_of(display, device);
        if (!keymap) return still_there(display, device) ? KeysOff::failed : KeysOff::gone;
    }
    if (server_actions_on_keys(keymap.get(), true) > 0) {
        // Keys whose actions were set explicitly keep them through the
        // above: their actions are sent themselves. The server checks them
        // against the symbols sent with them, and gives the keys without
        // explicit actions theirs from the interpretations again.
        XkbSetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask, keymap.get());
        keymap = keymap_of(display, device);
        if (!keymap) return still_there(display, device) ? KeysOff::failed : KeysOff::gone;
    }
    if (server_actions_in_interpretations(keymap.get(), false) == 0 && server_actions_on_keys(keymap.get(), false) == 0)
        return KeysOff::off;
    return still_there(display, device) ? KeysOff::failed : KeysOff::gone;
}

}  // namespace glyphpad::session
