// The page's side of the host (runtime/web/page/glyphpad_page.js): what the
// program asks of it, through the module's `page` object. The page only
// carries events in and pixels and samples out; every decision is made here.
#pragma once

#include <cstdint>

namespace glyphpad::web {

// One event the page took for the program.
struct PageEvent {
    // focus_lost: the page lost the focus or was hidden.
    enum Type : std::int32_t { none = 0, key_down = 1, key_up = 2, resize = 3, focus_lost = 4 };
    enum Flag : std::int32_t {
        repeat = 1,
        shift = 2,
        ctrl = 4,
        alt = 8,
        meta = 16,
        caps_lock = 32,
        num_lock = 64,
    };
    std::int32_t type = none;
    std::int32_t flags = 0;
    char code[32] = {};  // KeyboardEvent.code, UTF-8, cut at 31 bytes
    char key[32] = {};   // KeyboardEvent.key
};

// Suspends the program (ASYNCIFY) until the page has an event for it or
// `timeout_ms` have passed (a negative timeout: no time limit).
void page_wait(double timeout_ms);
// Suspends the program for good: its run is over.
void page_wait_forever();
// The next event, or type none.
void page_next_event(PageEvent* event);
// The canvas's size in device pixels.
void page_canvas_size(int* width, int* height);
// Puts the part (x, y, w, h) of the RGBA picture of width x height pixels
// on the canvas.
void page_draw(const std::uint8_t* rgba, int width, int height, int x, int y, int w, int h);
// The sound device's sample rate; 0 when the page has no sound.
int page_sample_rate();
// Plays mono samples after those handed over before, without a gap.
void page_play_samples(const std::int16_t* samples, int count);
// Whether the samples handed over have all been played by now.
int page_samples_ran_dry();
// Stops every sample handed over.
void page_cut_samples();
// The program has ended: the page takes the display back.
void page_end();

}  // namespace glyphpad::web
