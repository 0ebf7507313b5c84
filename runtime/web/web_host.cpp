#include "runtime/web/web_host.hpp"

#include <algorithm>
#include <cstdlib>

#include "runtime/core/break_check.hpp"
#include "runtime/core/key_delivery.hpp"
#include "runtime/keyboard/pc_keyboard.hpp"
#include "runtime/keyboard/stop_key_hold.hpp"
#include "runtime/pixels/cell_layout.hpp"
#include "runtime/web/dom_key_map.hpp"

namespace glyphpad::web {

namespace {

// Canvas pixels are R, G, B, A bytes: on WebAssembly's little-endian words
// that is 0xAABBGGRR. Light grey on black, as on every host.
constexpr std::uint32_t ink = 0xFFAAAAAAu;
constexpr std::uint32_t paper = 0xFF000000u;

bool holds(KeyQueue::Until until) {
    const bool key = !key_queue().empty();
    const bool brk = break_request.load(std::memory_order_relaxed);
    switch (until) {
        case KeyQueue::Until::key_or_break: return key || brk;
        case KeyQueue::Until::key: return key;
        case KeyQueue::Until::break_only: return brk;
        case KeyQueue::Until::deadline: return false;
    }
    return false;
}

std::optional<std::int64_t> earliest(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

}  // namespace

WebHost::WebHost()
    : speaker_(static_cast<std::uint32_t>(std::max(0, page_sample_rate()))), painter_(font_, ink, paper) {
    follow_canvas();
}

void WebHost::show(const ScreenModel& screen) {
    if (screen.used && !font_loaded_) {
        // The glyph table is loaded before the first screen operation.
        font_ = pixels::font_from_glyph_table();
        font_loaded_ = true;
        painter_.set_layout(painter_.layout());
    }
    if (screen.cells != cells_) {
        cells_ = screen.cells;
        changed_ = true;
    }
}

void WebHost::follow_canvas() {
    int width = 0, height = 0;
    page_canvas_size(&width, &height);
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == painter_.layout().width && height == painter_.layout().height && !picture_.empty()) return;
    picture_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), paper);
    painter_.set_layout(pixels::layout_for(width, height));
    changed_ = true;
}

void WebHost::draw() {
    if (!changed_) return;
    changed_ = false;
    const pixels::CellLayout& layout = painter_.layout();
    if (picture_.empty()) return;
    // Before the glyph table is loaded the cells are all code 0: black.
    const auto rects = painter_.paint(cells_, {picture_.data(), layout.width * 4});
    if (rects.empty()) return;
    int left = layout.width, top = layout.height, right = 0, bottom = 0;
    for (const pixels::PixelRect& r : rects) {
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.w);
        bottom = std::max(bottom, r.y + r.h);
    }
    page_draw(reinterpret_cast<const std::uint8_t*>(picture_.data()), layout.width, layout.height, left, top,
                       right - left, bottom - top);
}

void WebHost::take_key(const PageEvent& event) {
    const std::int64_t now = this->now();
    const DomModifiers held{
        .shift = (event.flags & PageEvent::shift) != 0,
        .ctrl = (event.flags & PageEvent::ctrl) != 0,
        .alt = (event.flags & PageEvent::alt) != 0,
        .meta = (event.flags & PageEvent::meta) != 0,
        .caps_lock = (event.flags & PageEvent::caps_lock) != 0,
        .num_lock = (event.flags & PageEvent::num_lock) != 0,
    };
    const keys::ModifierKey modifier = modifier_key_for_dom(event.code, event.key);
    if (event.type == PageEvent::key_up) {
        keys_down_.release(event.code, modifier);
        deliver_key_stroke(keys::Stroke::release, std::nullopt, now, other_keys_down());
        return;
    }
    keys_down_.press(event.code, modifier, keys::mods_from(held));
    const auto key = key_event_for_dom(event.code, event.key, held);
    const auto pc = key ? keys::pc_key_for(*key) : std::nullopt;
    const auto stroke = (event.flags & PageEvent::repeat) != 0 ? keys::Stroke::repeat : keys::Stroke::press;
    deliver_key_stroke(stroke, pc, now, other_keys_down());
}

void WebHost::take_events() {
    for (;;) {
        PageEvent event;
        page_next_event(&event);
        switch (event.type) {
            case PageEvent::none: return;
            case PageEvent::key_down:
            case PageEvent::key_up: take_key(event); break;
            case PageEvent::resize: follow_canvas(); break;
            // The page lost the focus or was hidden: keys let go meanwhile
            // are never seen going up. None is taken for down, and a hold of
            // Ctrl+\ ends.
            case PageEvent::focus_lost:
                keys_down_.forget_all();
                cancel_stop_key_hold();
                break;
            default: break;
        }
    }
}

void WebHost::block(KeyQueue::Until until, std::optional<std::int64_t> deadline_ns) {
    for (;;) {
        take_events();
        std::int64_t now = this->now();
        deliver_due_hold(now, other_keys_down());
        speaker_.pump(now);
        draw();
        if (holds(until)) return;
        now = this->now();
        if (deadline_ns && now >= *deadline_ns) return;
        const auto wake = earliest(earliest(deadline_ns, stop_hold_deadline()), speaker_.pump_due());
        page_wait(wake ? static_cast<double>(std::max<std::int64_t>(*wake - now, 0)) / 1e6 : -1.0);
    }
}

void WebHost::speaker_play(std::uint16_t divisor, std::uint32_t steps) { speaker_.play(divisor, steps, now()); }

void WebHost::speaker_silence() { speaker_.silence(); }

void WebHost::end_process(const ScreenModel& screen) {
    show(screen);
    draw();
    speaker_.silence();
    page_end();
    page_wait_forever();
    std::abort();  // never reached: the page drops this run
}

}  // namespace glyphpad::web
