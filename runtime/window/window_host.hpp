// The window host: the program's screen and keyboard in a fullscreen SDL
// window of its own, with the keyboard grabbed.
//
// Two threads meet here. The thread that made the window (the SDL thread)
// runs SDL's events and does all drawing; the program's steps run on their
// own thread. They share the key queue, the break flag and a snapshot of the
// screen model: show() copies the model under one lock and asks the SDL
// thread for a frame, which repaints the cells that changed.
#pragma once

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "runtime/core/host.hpp"
#include "runtime/core/key_delivery.hpp"
#include "runtime/core/text_screen.hpp"
#include "runtime/keyboard/pc_keyboard.hpp"
#include "runtime/keyboard/stop_key_hold.hpp"
#include "runtime/pixels/cell_painter.hpp"
#include "runtime/process/hand_back.hpp"
#include "runtime/process/process_end.hpp"
#include "runtime/sound/sound_output.hpp"
#include "runtime/window/containment_keeper.hpp"
#include "runtime/window/wayland/gnome_answer.hpp"
#include "runtime/window/wayland/shortcuts_inhibitor.hpp"
#include "runtime/window/x11/other_displays.hpp"
#include "runtime/window/request_sender.hpp"
#include "runtime/window/x11/x11_display.hpp"
#include "runtime/window/x11/x11_keyboard_grab.hpp"

namespace glyphpad::window {

// For the toy's test build alone: the window gets no surface at the start,
// so that a test sees how the toy ends then. Before the window host is made.
void fail_first_surface_for_tests();

class WindowHost final : public Host, public EndingHost {
public:
    // On the SDL thread: opens the window, black windows on the other
    // displays, and grabs the keyboard. Throws std::runtime_error when there
    // is no display to open a window on; once a grab is asked for, a failure
    // (the window has no surface) ends the toy through end(), with status 1
    // and the reason on standard error.
    WindowHost();

    // --- the SDL thread's side ---
    // Runs SDL's events until the process ends.
    [[noreturn]] void run_events();

    // The hand-back, for every end of the process: on the SDL thread it is
    // done there; another thread asks the SDL thread for it and waits until
    // it is done or the end's deadline has passed. A lost display leaves
    // nothing to hand back.
    bool hand_back(const EndReason& reason) override;

    // --- the program's side ---
    void show(const ScreenModel& screen) override;
    void write_output(std::string_view bytes) override;
    // The window is both keyboard and screen: standard input and output are
    // never taken as redirected, so that a start from a desktop menu (input
    // /dev/null, output to a journal) still plays and still prompts. This
    // departs on purpose from the redirection rules of the terminal toy.
    bool input_redirected() const override { return false; }
    bool output_redirected() const override { return false; }
    InputByte read_input_byte() override { return {}; }
    void speaker_play(std::uint16_t divisor, std::uint32_t steps) override;
    void speaker_silence() override;
    [[noreturn]] void end_process(const ScreenModel& screen) override;

private:
    void on_request(const SDL_UserEvent& event);
    void on_key(const SDL_KeyboardEvent& key);
    void on_text(const char* utf8);
    void deliver(keys::Stroke stroke, const keys::KeyEvent& event);
    void on_window_event(const SDL_WindowEvent& event);
    // The containment keeper's facts as they are now; `moved` when an event
    // may have moved the focus or a grab.
    ContainmentFacts containment_facts(bool moved) const;
    // Asks the keeper what to do, and does it.
    void keep_containment(bool moved);
    // The one place where the grabs and the inhibitor are asked for and given
    // back.
    void carry_out(const ContainmentActions& actions);
    static int on_event_pushed(void* host, SDL_Event* event);
    // How long the event loop may wait: until the keeper's next decision, a
    // repaint, a call to GNOME's store that may time out or the end of a
    // Ctrl+\ hold that is due, at most until the idle wake.
    int wait_ms();
    // Repaints the whole window.
    void repaint_all();
    // What the event loop woke for besides events: the keeper's next
    // decision, a repaint, news from GNOME's store.
    void keep_due();
    // What GNOME's answer (wayland/gnome_answer.hpp) says the window must
    // do, done: black and deaf while a Deny is in force, everything again
    // once it is lifted, the inhibitor asked for again in a new window once
    // the Deny is gone, and the keeper asked again when the answer changed.
    void follow_shortcuts_answer();
    // GNOME's Deny keeps the toy from playing: its window black, no key
    // taken but Ctrl+Pause. Not once the stop has begun: then the parent
    // sees the report and ends it with a key.
    bool deny_in_force() const { return gnome_answer_ && gnome_answer_->denied() && !stop_begun(); }
    // For carry_out: the inhibitor made anew (the toy's own, or SDL's grab
    // of the window let go of and asked for again).
    void ask_for_inhibitor_again();
    void ask_again_in_a_new_window();
    void paint_black();
    // Repaints what changed since the last frame and presents it.
    void draw_frame();
    // Points the painter at the window's surface (again, after a resize);
    // false when the window has none.
    bool attach_surface();
    static std::string no_surface();
    // Ends the toy with status 1 and the reason, rather than leave a blank
    // screen over a grabbed keyboard.
    [[noreturn]] void end_without_surface();
    // In the constructor, once a grab is asked for: the toy ends through
    // end() (which gives the grabs back), with status 1 and the reason, as
    // a start that failed before.
    [[noreturn]] void end_at_start(const std::string& reason);
    // The hand-back begins: the keeper gives back the grabs (SDL's and the
    // toy's own) and the pointer is shown.
    void release_grabs();
    // On the SDL thread: the hand-back record's undos, last change first
    // (the grabs released, then the lock keys restored), then the other
    // displays' windows and the window closed.
    void hand_back_here(const EndReason& reason);

    SDL_Window* window_ = nullptr;
    OtherDisplays other_displays_;
    RequestSender requests_{SDL_PushEvent};
    std::thread::id sdl_thread_;
    std::atomic<bool> handed_back_{false};  // the SDL thread's hand-back is done
    SDL_Surface* surface_ = nullptr;  // the window's, or a 32-bit stand-in for it
    SDL_Surface* shadow_ = nullptr;   // the stand-in, when the window's is not 32-bit
    pixels::Font font_{};
    std::optional<pixels::CellPainter> painter_;
    LockKeys lock_keys_;
    HandBack record_;
    std::optional<X11KeyboardGrab> x11_grab_;
    ContainmentKeeper keeper_;
    // The facts only the host's own calls know.
    bool sdl_grab_asked_ = false;
    XGrab x_grab_ = XGrab::unavailable;
    bool other_client_grab_ = false;
    // The facts for one decision only (see ContainmentFacts).
    bool window_made_ = false;
    bool black_windows_made_while_focused_ = false;
    bool inhibitor_wanted_anew_ = false;
    // Only where the compositor is GNOME Shell and SDL took its Wayland
    // driver: GNOME's answer, and the inhibitor of the toy's own that hears
    // of Super+Escape (SDL's keyboard grab of the window then is not asked
    // for).
    std::optional<GnomeAnswer> gnome_answer_;
    std::optional<ShortcutsInhibitor> own_inhibitor_;
    bool inhibitor_news_ = false;  // it said something since the keeper last decided
    bool black_for_deny_ = false;  // the window painted black for GNOME's Deny
    bool handing_back_ = false;
    std::optional<std::chrono::steady_clock::time_point> next_decision_;
    // When the window was first exposed, and how many of the repaints after
    // that (window_host.cpp) are done.
    std::optional<std::chrono::steady_clock::time_point> first_exposed_;
    std::size_t repaints_done_ = 0;

    // Shared by both threads, under model_mutex_.
    std::mutex model_mutex_;
    decltype(ScreenModel::cells) model_{};
    bool font_shared_ = false;  // shared_font_ holds the glyph table
    pixels::Font shared_font_{};

    bool font_taken_ = false;  // the SDL thread's font_ is shared_font_

    std::unique_ptr<SoundOutput> sound_;
};

}  // namespace glyphpad::window
