#include "tests/window/desktop_state.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

namespace glyphpad::testing::window {

namespace {

std::vector<unsigned long> property_words(Display* display, Window window, const char* name, Atom type) {
    std::vector<unsigned long> words;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* values = reinterpret_cast<unsigned long*>(data);
        words.assign(values, values + count);
    }
    if (data != nullptr) XFree(data);
    return words;
}

long property_number(Display* display, Window window, const char* name, long otherwise) {
    const auto words = property_words(display, window, name, XA_CARDINAL);
    return words.empty() ? otherwise : static_cast<long>(words[0]);
}

void send_to_root(Display* display, Window window, const char* message, std::initializer_list<long> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, message, False);
    event.xclient.format = 32;
    int i = 0;
    for (long value : data) event.xclient.data.l[i++] = value;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::optional<DesktopState> read_desktop_state(const std::string& name, bool with_keyboard) {
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) return std::nullopt;
    auto* previous = XSetErrorHandler(ignore_errors);  // a window may go while it is read
    const Window root = DefaultRootWindow(display);
    DesktopState state;
    state.workspaces = property_number(display, root, "_NET_NUMBER_OF_DESKTOPS", -1);
    state.current_workspace = property_number(display, root, "_NET_CURRENT_DESKTOP", -1);
    state.showing_desktop = property_number(display, root, "_NET_SHOWING_DESKTOP", 0);
    const auto active = property_words(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    state.active = active.empty() ? 0 : active[0];
    state.stacking = property_words(display, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    for (unsigned long window : property_words(display, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
        ManagedWindow managed;
        managed.window = window;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes)) continue;
        managed.viewable = attributes.map_state == IsViewable;
        managed.workspace = property_number(display, window, "_NET_WM_DESKTOP", -1);
        for (unsigned long atom : property_words(display, window, "_NET_WM_STATE", XA_ATOM)) {
            char* atom_name = XGetAtomName(display, atom);
            if (atom_name == nullptr) continue;
            // Which window has the focus is what `active` says.
            if (std::string(atom_name) != "_NET_WM_STATE_FOCUSED") managed.states.push_back(atom_name);
            XFree(atom_name);
        }
        std::sort(managed.states.begin(), managed.states.end());
        Window child = None;
        int x = 0, y = 0;
        XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
        managed.place = {x, y, attributes.width, attributes.height};
        state.windows.push_back(managed);
    }
    Window root_return = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, root, &root_return, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.override_redirect &&
                attributes.map_state == IsViewable && attributes.width > 1 && attributes.height > 1)
                ++state.popups;
        }
        if (children != nullptr) XFree(children);
    }
    if (with_keyboard) {
        const int grab = XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (grab == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
        state.keyboard_held = grab != GrabSuccess;
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return state;
}

std::string describe_difference(const DesktopState& a, const DesktopState& b) {
    std::ostringstream out;
    if (a.workspaces != b.workspaces) out << "workspaces " << a.workspaces << " -> " << b.workspaces << "; ";
    if (a.current_workspace != b.current_workspace)
        out << "workspace " << a.current_workspace << " -> " << b.current_workspace << "; ";
    if (a.showing_desktop != b.showing_desktop) out << "showing the desktop " << b.showing_desktop << "; ";
    if (a.active != b.active) out << std::hex << "active 0x" << a.active << " -> 0x" << b.active << std::dec << "; ";
    if (a.stacking != b.stacking) out << "stacking changed; ";
    if (a.popups != b.popups) out << "popups " << a.popups << " -> " << b.popups << "; ";
    if (a.keyboard_held != b.keyboard_held) out << "keyboard held " << b.keyboard_held << "; ";
    if (a.windows.size() != b.windows.size()) out << "windows " << a.windows.size() << " -> " << b.windows.size() << "; ";
    for (const auto& before : a.windows) {
        auto after = std::find_if(b.windows.begin(), b.windows.end(),
                                  [&](const ManagedWindow& w) { return w.window == before.window; });
        if (after == b.windows.end()) {
            out << std::hex << "0x" << before.window << std::dec << " gone; ";
            continue;
        }
        if (*after == before) continue;
        out << std::hex << "0x" << before.window << std::dec << ":";
        if (after->viewable != before.viewable) out << " viewable " << after->viewable;
        if (after->workspace != before.workspace) out << " workspace " << after->workspace;
        if (after->states != before.states) {
            out << " states";
            for (const auto& s : after->states) out << " " << s;
        }
        if (!(after->place == before.place))
            out << " place " << after->place.x << "," << after->place.y << " " << after->place.width << "x"
                << after->place.height;
        out << "; ";
    }
    return out.str();
}

void ask_to_restore(const std::string& name, const DesktopState& state, const std::vector<ManagedWindow>& places,
                    unsigned long active) {
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) return;
    auto* previous = XSetErrorHandler(ignore_errors);
    const Window root = DefaultRootWindow(display);
    send_to_root(display, root, "_NET_SHOWING_DESKTOP", {state.showing_desktop});
    if (state.workspaces > 0) send_to_root(display, root, "_NET_NUMBER_OF_DESKTOPS", {state.workspaces});
    if (state.current_workspace >= 0)
        send_to_root(display, root, "_NET_CURRENT_DESKTOP", {state.current_workspace, CurrentTime});
    const Atom remove_state = 0;
    const char* states[] = {"_NET_WM_STATE_STICKY",         "_NET_WM_STATE_ABOVE",          "_NET_WM_STATE_BELOW",
                            "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_FULLSCREEN",
                            "_NET_WM_STATE_SHADED",         "_NET_WM_STATE_DEMANDS_ATTENTION"};
    for (const ManagedWindow& window : places) {
        if (window.workspace >= 0) send_to_root(display, window.window, "_NET_WM_DESKTOP", {window.workspace, 2});
        for (const char* s : states) {
            if (std::find(window.states.begin(), window.states.end(), s) != window.states.end()) continue;
            send_to_root(display, window.window, "_NET_WM_STATE",
                         {static_cast<long>(remove_state), static_cast<long>(XInternAtom(display, s, False)), 0, 2});
        }
        XMapWindow(display, window.window);
        // Static gravity: the place is the window's own, not its frame's.
        constexpr long static_gravity = 10, x_y_width_height = 0xF << 8, from_pager = 2 << 12;
        send_to_root(display, window.window, "_NET_MOVERESIZE_WINDOW",
                     {static_gravity | x_y_width_height | from_pager, window.place.x, window.place.y,
                      window.place.width, window.place.height});
    }
    for (const ManagedWindow& window : places)
        if (window.window != active) send_to_root(display, window.window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
    send_to_root(display, active, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
}

void ask_to_maximize(const std::string& name, unsigned long window) {
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) return;
    auto* previous = XSetErrorHandler(ignore_errors);
    constexpr long add_state = 1, from_pager = 2;
    send_to_root(display, window, "_NET_WM_STATE",
                 {add_state, static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)),
                  static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False)), from_pager});
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
}

bool window_manager_answers(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) return false;
    const Window root = DefaultRootWindow(display);
    const Window window = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    const auto supported = property_words(display, root, "_NET_SUPPORTED", XA_ATOM);
    // KWin does not answer that request; as every window manager must, it
    // answers a request for the time it took its selection (WM_S0) at.
    const bool by_extents = std::find(supported.begin(), supported.end(), request) != supported.end();
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    const Atom selection = XInternAtom(display, ("WM_S" + std::to_string(DefaultScreen(display))).c_str(), False);
    if (by_extents)
        send_to_root(display, window, "_NET_REQUEST_FRAME_EXTENTS", {});
    else
        XConvertSelection(display, selection, XInternAtom(display, "TIMESTAMP", False),
                          XInternAtom(display, "GLYPHPAD_ROUND_TRIP", False), window, CurrentTime);
    XFlush(display);
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (by_extents && event.type == PropertyNotify && event.xproperty.atom == extents) answered = true;
            if (!by_extents && event.type == SelectionNotify && event.xselection.selection == selection &&
                event.xselection.property != None)
                answered = true;
        }
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return answered;
}

}  // namespace glyphpad::testing::window
