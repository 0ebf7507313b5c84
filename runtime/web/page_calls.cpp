#include "runtime/web/page_calls.hpp"

#include <emscripten.h>

#include <cstddef>

// The page writes the event at these offsets.
static_assert(offsetof(glyphpad::web::PageEvent, flags) == 4);
static_assert(offsetof(glyphpad::web::PageEvent, code) == 8);
static_assert(offsetof(glyphpad::web::PageEvent, key) == 40);

// The module's `page` object is the page's (glyphpad_page.js); each call is
// one line on its side.
EM_ASYNC_JS(void, js_page_wait, (double timeout_ms), { await Module.page.wait(timeout_ms); });

EM_ASYNC_JS(void, js_page_wait_forever, (), { await new Promise(() => {}); });

EM_JS(void, js_page_next_event, (glyphpad::web::PageEvent* event), {
    const e = Module.page.nextEvent();
    HEAP32[event >> 2] = e ? e.type : 0;
    if (!e) return;
    HEAP32[(event >> 2) + 1] = e.flags;
    stringToUTF8(e.code, event + 8, 32);
    stringToUTF8(e.key, event + 40, 32);
});

EM_JS(void, js_page_canvas_size, (int* width, int* height), {
    const size = Module.page.canvasSize();
    HEAP32[width >> 2] = size[0];
    HEAP32[height >> 2] = size[1];
});

EM_JS(void, js_page_draw, (const std::uint8_t* rgba, int width, int height, int x, int y, int w, int h), {
    Module.page.draw(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height, x, y, w, h);
});

EM_JS(int, js_page_sample_rate, (), { return Module.page.sampleRate(); });

EM_JS(void, js_page_play_samples, (const std::int16_t* samples, int count), {
    Module.page.playSamples(HEAP16.subarray(samples >> 1, (samples >> 1) + count));
});

EM_JS(int, js_page_samples_ran_dry, (), { return Module.page.samplesRanDry() ? 1 : 0; });

EM_JS(void, js_page_cut_samples, (), { Module.page.cutSamples(); });

EM_JS(void, js_page_end, (), { Module.page.end(); });

namespace glyphpad::web {

void page_wait(double timeout_ms) { js_page_wait(timeout_ms); }
void page_wait_forever() { js_page_wait_forever(); }
void page_next_event(PageEvent* event) { js_page_next_event(event); }
void page_canvas_size(int* width, int* height) { js_page_canvas_size(width, height); }
void page_draw(const std::uint8_t* rgba, int width, int height, int x, int y, int w, int h) {
    js_page_draw(rgba, width, height, x, y, w, h);
}
int page_sample_rate() { return js_page_sample_rate(); }
void page_play_samples(const std::int16_t* samples, int count) { js_page_play_samples(samples, count); }
int page_samples_ran_dry() { return js_page_samples_ran_dry(); }
void page_cut_samples() { js_page_cut_samples(); }
void page_end() { js_page_end(); }

}  // namespace glyphpad::web
