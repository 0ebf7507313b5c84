#include "runtime/window/window_host.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/key_delivery.hpp"
#include "runtime/core/key_queue.hpp"
#include "runtime/pixels/cell_layout.hpp"
#include "runtime/process/write_all.hpp"
#include "runtime/window/power_key_inhibitor.hpp"
#include "runtime/window/sdl_key_map.hpp"
#include "runtime/window/wayland/wayland_compositor.hpp"
#include "runtime/window/window_setup.hpp"

namespace glyphpad::window {

namespace {

// With nothing to do the event loop still wakes this often, so that SDL can
// keep the screen saver off where only a periodic reset does that.
constexpr int idle_wake_ms = 20'000;

using Clock = std::chrono::steady_clock;

// Whether keys are down besides the stop key's chord: every key SDL knows to
// be down now, modifiers among them.
keys::OtherKeys other_keys_down() {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    std::size_t down = 0;
    for (int i = 0; i < count; ++i) down += state[i] != 0 ? 1 : 0;
    return keys::other_keys_from_count(down);
}

// The whole window is painted again this long after it was first exposed. A
// compositing window manager can miss the damage of the first frames while
// it sets the window up (mutter in X11 mode does): the window's own pixels
// hold the legend, but the screen stays black until a key repaints some
// cells, and then only those. Nothing tells a client when the compositor is
// ready, but it is ready within moments of the exposure: two whole
// repaints, well after that, cover it and cost nothing a child would see.
constexpr std::chrono::milliseconds repaints_after_exposure[] = {std::chrono::milliseconds(100),
                                                                 std::chrono::milliseconds(500)};

// A lost display ends the toy with status 0, at once: there is nothing left
// to hand back, the X server or the Wayland compositor let go of the grabs
// with the connection, and logind's lock on the power keys goes with the
// process. (Xlib's own handler would exit with status 1.)
[[noreturn]] void end_on_lost_display() { end(EndReason::lost()); }

// The one window host, for the undos in its hand-back record.
WindowHost* the_window_host = nullptr;

bool first_surface_fails = false;

}  // namespace

void fail_first_surface_for_tests() { first_surface_fails = true; }

WindowHost::WindowHost() {
    set_window_hints();
    // A compositor without a seat ends the toy
    // with the reason (SDL would crash); one that cannot hold its shortcuts
    // is named on standard error.
    bool gnome_shell = false;
    if (const auto facts = probe_wayland_compositor()) {
        if (const auto why = why_no_toy(*facts)) throw std::runtime_error(*why);
        if (const auto what = what_is_not_held(*facts)) write_all(STDERR_FILENO, "glyphpad-window: " + *what + "\n");
        gnome_shell = facts->gnome_shell;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) throw std::runtime_error(std::string("no display: ") + SDL_GetError());
    if (!driver_shows_a_window()) {
        const std::string driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "none";
        SDL_Quit();
        throw std::runtime_error("no display: SDL's video driver " + driver + " shows no window (X11 or Wayland is needed)");
    }
    set_driver_hints();
    requests_.set_event_type(SDL_RegisterEvents(1));
    const int display = display_with_pointer();
    if (cover_other_displays()) other_displays_.cover(display);
    window_ = open_fullscreen_window("GlyphPad", display);
    if (window_ == nullptr) throw std::runtime_error(std::string("no window: ") + SDL_GetError());
    // Under GNOME Shell the toy makes its shortcuts inhibitor itself, to
    // hear of Super+Escape; its news wake the event loop through a request.
    if (gnome_shell && on_wayland()) {
        own_inhibitor_.emplace([this] {
            inhibitor_news_ = true;
            requests_.send(Request::news, 0, RequestSender::frame_patience);
        });
        if (!own_inhibitor_->attach(window_)) own_inhibitor_.reset();
    }
    when_x11_display_lost(end_on_lost_display);
    the_window_host = this;
    sdl_thread_ = std::this_thread::get_id();
    set_ending_host(this);
    // What the window takes, each with its undo as it is taken; popped last
    // first, the grabs are released before the lock keys are given back to
    // the desktop. Both undos call SDL and Xlib, so none runs on the crash
    // path: there the X server frees the grabs as the connection closes, and
    // the lock keys stay as the child left them.
    record_.push_undo(Undo::call([] { the_window_host->lock_keys_.restore(); }, false));
    lock_keys_.save(window_);
    record_.push_undo(Undo::call([] { the_window_host->release_grabs(); }, false));
    x11_grab_.emplace(window_);
    if (x11_grab_->available()) {
        x_grab_ = XGrab::not_asked;
        // The X events that tell of the focus and of grabs, and the focus
        // loss at the moment SDL lets go of the grab.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        SDL_AddEventWatch(on_event_pushed, this);
    }
    // The pointer and the wheel are of no interest: they never wake the
    // event loop. A close request from the window manager is ignored below.
    for (std::uint32_t type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL})
        SDL_EventState(type, SDL_IGNORE);
    SDL_DisableScreenSaver();
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    // Raised, focused (without a window manager nobody gives the window the
    // focus) and grabbed.
    window_made_ = true;
    keep_containment(true);
    // The grabs are asked for: from here on every failure ends through
    // end(), which gives them back.
    try {
        if (first_surface_fails || !attach_surface()) throw std::runtime_error(no_surface());
        draw_frame();
        // GNOME's stored answer, asked for after the first frame; the news
        // wake the event loop through a request.
        if (gnome_shell && on_wayland())
            gnome_answer_.emplace([this] { requests_.send(Request::news, 0, RequestSender::frame_patience); });
        inhibit_power_keys();
        sound_ = start_default_sound_output();
    } catch (const std::runtime_error& e) {
        end_at_start(e.what());
    }
}

// --- the SDL thread's side ---

ContainmentFacts WindowHost::containment_facts(bool moved) const {
    ContainmentFacts facts;
    // SDL's own flag: it is up to date already while SDL tells its event
    // watchers that the focus is lost.
    facts.window_focused = (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
    facts.black_window_focused = other_displays_.focused() != nullptr;
    facts.sdl_grab_asked = sdl_grab_asked_;
    facts.x_grab = x_grab_;
    facts.other_client_grab = other_client_grab_;
    facts.focus_or_grab_moved = moved;
    facts.hand_back_begun = handing_back_;
    // GNOME grants a new inhibitor from the stored Allow without asking.
    facts.renew_inhibitor_allowed = gnome_answer_ && gnome_answer_->renewals_allowed();
    facts.inhibitor_heard = own_inhibitor_.has_value();
    facts.inhibitor_inactive = own_inhibitor_ && own_inhibitor_->inactive();
    facts.window_made = window_made_;
    facts.black_windows_made_while_focused = black_windows_made_while_focused_;
    facts.inhibitor_wanted_anew = inhibitor_wanted_anew_;
    return facts;
}

void WindowHost::keep_containment(bool moved) {
    const ContainmentFacts facts = containment_facts(moved);
    window_made_ = false;
    black_windows_made_while_focused_ = false;
    inhibitor_wanted_anew_ = false;
    carry_out(keeper_.decide(facts, Clock::now()));
}

// SDL lets go of its keyboard grab whenever the window loses the focus (a
// popup took it), and of the toy's own X grab with it (one grab per
// client); then the window manager's shortcuts and the popup would get the
// keys. The toy's own grab is asked for again at once: it sends every key to
// the toy wherever the focus is, and takes neither the focus nor the top.
void WindowHost::carry_out(const ContainmentActions& actions) {
    if (actions.give_back) {
        SDL_DelEventWatch(on_event_pushed, this);
        if (x11_grab_) x11_grab_->release();
        if (own_inhibitor_) own_inhibitor_->destroy();
        SDL_SetWindowKeyboardGrab(window_, SDL_FALSE);
        SDL_SetWindowMouseGrab(window_, SDL_FALSE);
        if (SDL_Window* black = other_displays_.focused()) SDL_SetWindowKeyboardGrab(black, SDL_FALSE);
        sdl_grab_asked_ = false;
        if (x_grab_ != XGrab::unavailable) x_grab_ = XGrab::not_asked;
    }
    if (actions.raise_and_focus) {
        SDL_RaiseWindow(window_);
        SDL_SetWindowInputFocus(window_);
    }
    if (actions.keep_focus) SDL_SetWindowInputFocus(window_);
    if (actions.ask_sdl_grab) {
        // SDL drops the keyboard grab when the pointer leaves the window, so
        // the pointer is confined to it (and hidden). On Wayland the keyboard
        // grab is the compositor's shortcuts inhibitor: the toy's own, where
        // it has one, made as SDL makes its own, for the focused window.
        SDL_SetWindowMouseGrab(window_, SDL_TRUE);
        if (!own_inhibitor_)
            SDL_SetWindowKeyboardGrab(window_, SDL_TRUE);
        else if (!own_inhibitor_->made_for(window_) && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0)
            own_inhibitor_->make(window_);
        sdl_grab_asked_ = true;
    }
    if (actions.hold_on_black_window)
        if (SDL_Window* black = other_displays_.focused()) SDL_SetWindowKeyboardGrab(black, SDL_TRUE);
    // The compositor may refuse the focus and only mark the window urgent.
    if (actions.ask_focus_back && SDL_SetWindowInputFocus(window_) != 0) SDL_RaiseWindow(window_);
    if (actions.ask_x_grab && x11_grab_) {
        const X11KeyboardGrab::Answer answer = x11_grab_->grab();
        x_grab_ = answer == X11KeyboardGrab::Answer::taken ? XGrab::held : XGrab::refused;
        other_client_grab_ = answer == X11KeyboardGrab::Answer::another_client;
    }
    if (actions.renew_inhibitor) ask_for_inhibitor_again();
    next_decision_ = actions.decide_again_at;
}

// Called by SDL for every event pushed, on the pushing thread: the focus loss
// comes from the SDL thread's event pump, right after SDL let go of the grab.
int WindowHost::on_event_pushed(void* host, SDL_Event* event) {
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        auto* self = static_cast<WindowHost*>(host);
        if (event->window.windowID != SDL_GetWindowID(self->window_)) return 0;
        if (self->x_grab_ != XGrab::unavailable) self->x_grab_ = XGrab::not_asked;
        self->keep_containment(true);
    }
    return 0;
}

int WindowHost::wait_ms() {
    std::optional<Clock::time_point> next = next_decision_;
    // The store's news wake the loop by themselves; only a call's timeout
    // is waited for.
    if (gnome_answer_)
        if (const auto due = gnome_answer_->due(); due && (!next || *due < *next)) next = due;
    if (first_exposed_ && repaints_done_ < std::size(repaints_after_exposure)) {
        const auto repaint = *first_exposed_ + repaints_after_exposure[repaints_done_];
        if (!next || repaint < *next) next = repaint;
    }
    int wait = idle_wake_ms;
    if (next) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
        wait = static_cast<int>(std::clamp<std::int64_t>(left, 0, idle_wake_ms));
    }
    // A Ctrl+\ hold in progress wakes the loop at its end.
    const int hold_ms = stop_hold_timeout_ms(now());
    return hold_ms >= 0 && hold_ms < wait ? hold_ms : wait;
}

void WindowHost::repaint_all() {
    if (painter_) painter_->set_layout(painter_->layout());
    draw_frame();
}

bool WindowHost::attach_surface() {
    if (shadow_ != nullptr) {
        SDL_FreeSurface(shadow_);
        shadow_ = nullptr;
    }
    SDL_Surface* window_surface = SDL_GetWindowSurface(window_);
    surface_ = window_surface;
    if (window_surface == nullptr) return false;
    if (window_surface->format->BytesPerPixel != 4) {
        shadow_ = SDL_CreateRGBSurfaceWithFormat(0, window_surface->w, window_surface->h, 32,
                                                 SDL_PIXELFORMAT_RGB888);
        surface_ = shadow_;
        if (surface_ == nullptr) return false;
    }
    // Light grey on black, as the PC's text attribute 7.
    const std::uint32_t ink = SDL_MapRGB(surface_->format, 0xAA, 0xAA, 0xAA);
    const std::uint32_t paper = SDL_MapRGB(surface_->format, 0, 0, 0);
    painter_.emplace(font_, ink, paper);
    // The surface has the drawable's real pixel size, also on HiDPI displays.
    painter_->set_layout(pixels::layout_for(surface_->w, surface_->h));
    return true;
}

// SDL often leaves no reason of its own.
std::string WindowHost::no_surface() {
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string reason = std::string("the window got no surface to draw on (SDL's video driver ") +
                         (driver != nullptr ? driver : "none") + ")";
    if (const char* error = SDL_GetError(); error != nullptr && *error != '\0') reason += std::string(": ") + error;
    return reason;
}

void WindowHost::draw_frame() {
    if (surface_ == nullptr || !painter_) return;
    if (deny_in_force()) {
        paint_black();
        black_for_deny_ = true;
        return;
    }
    // The Deny lifted, or the stop begun: every cell again, over the black.
    if (black_for_deny_) {
        black_for_deny_ = false;
        painter_->set_layout(painter_->layout());
    }
    decltype(model_) cells;
    {
        std::lock_guard lock(model_mutex_);
        cells = model_;
        if (font_shared_ && !font_taken_) {
            font_ = shared_font_;
            font_taken_ = true;
            painter_->set_layout(painter_->layout());  // everything again, with the glyphs
        }
    }
    if (SDL_MUSTLOCK(surface_)) SDL_LockSurface(surface_);
    const auto changed = painter_->paint(cells, {static_cast<std::uint32_t*>(surface_->pixels), surface_->pitch});
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
    if (changed.empty()) return;  // nothing is redrawn while nothing changes
    std::vector<SDL_Rect> rects;
    rects.reserve(changed.size());
    for (const auto& r : changed) rects.push_back({r.x, r.y, r.w, r.h});
    if (shadow_ != nullptr) {
        SDL_Surface* window_surface = SDL_GetWindowSurface(window_);
        for (auto& r : rects) {
            SDL_Rect target = r;
            SDL_BlitSurface(shadow_, &r, window_surface, &target);
        }
    }
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
}

void WindowHost::end_without_surface() {
    const std::string message = "glyphpad-window: " + no_surface() + "\n";
    write_all(STDERR_FILENO, message);
    end(EndReason::no_surface());
}

// Status 1, the status of a window that cannot play.
void WindowHost::end_at_start(const std::string& reason) {
    write_all(STDERR_FILENO, "glyphpad-window: " + reason + " (the terminal toy is glyphpad)\n");
    end(EndReason::no_surface());
}

void WindowHost::release_grabs() {
    handing_back_ = true;
    keep_containment(false);
    SDL_ShowCursor(SDL_ENABLE);
}

bool WindowHost::hand_back(const EndReason& reason) {
    if (reason.signal_safe_only) return record_.undo(false);
    if (reason.kind == EndReason::Kind::lost) return true;
    if (std::this_thread::get_id() == sdl_thread_) {
        hand_back_here(reason);
        return true;
    }
    // This thread never calls SDL nor Xlib: when the SDL thread does not hand
    // back in time, the process ends regardless, and the X server lets go of
    // the grabs with the connection.
    if (!requests_.send(Request::end, static_cast<int>(reason.kind), std::chrono::milliseconds(end_left_ms())))
        return false;
    while (!handed_back_.load() && end_left_ms() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return handed_back_.load();
}

void WindowHost::hand_back_here(const EndReason& reason) {
    if (reason.kind == EndReason::Kind::stop) draw_frame();  // the last model
    if (sound_) sound_->silence();  // none yet when the start failed
    record_.undo(true);
    other_displays_.close();
    SDL_DestroyWindow(window_);
    SDL_Quit();
}

void WindowHost::run_events() {
    for (;;) {
        SDL_Event event;
        if (!SDL_WaitEventTimeout(&event, wait_ms())) {
            deliver_due_hold(now(), other_keys_down());
            keep_due();
            continue;
        }
        if (event.type == requests_.event_type()) {
            on_request(event.user);
            keep_due();
            continue;
        }
        switch (event.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP: on_key(event.key); break;
            case SDL_TEXTINPUT: on_text(event.text.text); break;
            case SDL_WINDOWEVENT:
                if (other_displays_.owns(event.window.windowID)) {
                    other_displays_.on_window_event(event.window);
                    if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) keep_containment(true);
                } else {
                    on_window_event(event.window);
                }
                break;
            case SDL_DISPLAYEVENT:  // a display came or went
                if (event.display.event == SDL_DISPLAYEVENT_CONNECTED ||
                    event.display.event == SDL_DISPLAYEVENT_DISCONNECTED) {
                    // The focus SDL gave a new black window (no window
                    // manager) goes back, never one another client has.
                    const bool focused = SDL_GetKeyboardFocus() == window_;
                    if (cover_other_displays()) other_displays_.cover(SDL_GetWindowDisplayIndex(window_));
                    black_windows_made_while_focused_ = focused;
                    keep_containment(false);
                }
                break;
            case SDL_SYSWMEVENT:
                if (X11KeyboardGrab::focus_or_grab_moved(event)) keep_containment(true);
                break;
            case SDL_QUIT: end(EndReason::lost());  // the Wayland compositor is gone
            default: break;  // close requests, mouse buttons, the wheel: ignored
        }
        keep_due();
    }
}

// Besides events: news from GNOME's store or of the toy's own inhibitor, the
// keeper's next decision or a repaint that is due.
void WindowHost::keep_due() {
    const auto now = Clock::now();
    follow_shortcuts_answer();
    // The compositor said whether the toy's own inhibitor is in force.
    if (inhibitor_news_) {
        inhibitor_news_ = false;
        keep_containment(false);
    }
    if (next_decision_ && now >= *next_decision_) keep_containment(false);
    if (first_exposed_ && repaints_done_ < std::size(repaints_after_exposure) &&
        now >= *first_exposed_ + repaints_after_exposure[repaints_done_]) {
        ++repaints_done_;
        repaint_all();
    }
}

void WindowHost::on_request(const SDL_UserEvent& event) {
    switch (static_cast<Request>(event.code)) {
        case Request::frame:
            requests_.frame_taken();
            draw_frame();
            return;
        case Request::news: return;  // taken by keep_due
        case Request::end:
            // For the end that began on another thread, which exits once
            // this is done.
            hand_back_here({static_cast<EndReason::Kind>(reinterpret_cast<std::intptr_t>(event.data1))});
            handed_back_.store(true);
            for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

void WindowHost::on_window_event(const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:  // its loss is taken by on_event_pushed
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED: keep_containment(true); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (!attach_surface()) end_without_surface();
            draw_frame();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            if (!first_exposed_) first_exposed_ = Clock::now();
            repaint_all();
            break;
        default: break;
    }
}

namespace {

// The text SDL made of the key press just taken from the queue: it queues
// the two together, the text right behind the key.
std::optional<std::string> take_text_behind_key() {
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 || next.type != SDL_TEXTINPUT)
        return std::nullopt;
    SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    return std::string(next.text.text);
}

}  // namespace

// Ctrl+Pause is the PC's Ctrl+Break, at once. Ctrl+\ is the stop key of
// laptops without Pause, when held: the key delivery's rule, which sees every
// press, repeat and release, and the keys SDL knows to be down.
void WindowHost::on_key(const SDL_KeyboardEvent& key) {
    if (key.type == SDL_KEYUP) {
        deliver_key_stroke(keys::Stroke::release, std::nullopt, now(), other_keys_down());
        return;
    }
    const std::optional<std::string> text = take_text_behind_key();
    // While GNOME's Deny is in force the toy takes no key but Ctrl+Pause.
    if (deny_in_force() && !(key.keysym.scancode == SDL_SCANCODE_PAUSE && (key.keysym.mod & KMOD_CTRL) != 0))
        return;
    const auto event = key_event_for_press(key.keysym.scancode, key.keysym.mod, text);
    if (event) deliver(key.repeat ? keys::Stroke::repeat : keys::Stroke::press, *event);
}

// Text without a key press: a key of the layout that SDL has no scancode
// for, a dead key's character, an input method's. Each is one key, unless
// Ctrl or Alt is held: then the chord went by its scancode.
void WindowHost::on_text(const char* utf8) {
    keys::KeyEvent event;
    if (deny_in_force()) return;
    event.mods = modifiers_from_sdl(static_cast<std::uint16_t>(SDL_GetModState()));
    if (!text_decides(event)) return;
    deliver(keys::Stroke::press, with_typed_text(event, utf8));
}

void WindowHost::deliver(keys::Stroke stroke, const keys::KeyEvent& event) {
    deliver_key_stroke(stroke, keys::pc_key_for(event), now(), other_keys_down());
}

// --- the program's side ---

// A screen operation changes the model; the window shows the latest model at
// its next frame. This departs on purpose from the text screen's rule that an
// operation's effect is on the display when it returns: a window can show
// nothing before its next frame, and a whole glyph is painted in well under
// a millisecond. The program's thread never waits for a frame, so the 64
// cell steps of a glyph do not become 64 frames: requests made while one is
// pending join it.
void WindowHost::show(const ScreenModel& screen) {
    {
        std::lock_guard lock(model_mutex_);
        model_ = screen.cells;
        // The first clear_screen comes after the glyph table is loaded.
        if (screen.used && !font_shared_) {
            shared_font_ = pixels::font_from_glyph_table();
            font_shared_ = true;
        }
    }
    requests_.request_frame();
}

void WindowHost::write_output(std::string_view bytes) { write_all(STDOUT_FILENO, bytes); }

void WindowHost::speaker_play(std::uint16_t divisor, std::uint32_t steps) { sound_->play(divisor, steps); }

void WindowHost::speaker_silence() { sound_->silence(); }

void WindowHost::end_process(const ScreenModel& screen) {
    sound_->silence();
    {
        std::lock_guard lock(model_mutex_);
        model_ = screen.cells;
    }
    // The SDL thread draws the last model and hands the display back.
    end(EndReason::stop());
}

}  // namespace glyphpad::window
