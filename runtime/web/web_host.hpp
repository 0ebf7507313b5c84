// The browser host: the program on a canvas, fed by the page's key events,
// its tones on Web Audio. One thread: the program's waits suspend it
// (ASYNCIFY) until the page has an event for it or the wait's time is up;
// nothing runs while it waits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/host.hpp"
#include "runtime/core/text_screen.hpp"
#include "runtime/keyboard/keys_down.hpp"
#include "runtime/keyboard/stop_key_hold.hpp"
#include "runtime/pixels/cell_painter.hpp"
#include "runtime/web/page_calls.hpp"
#include "runtime/web/web_speaker.hpp"

namespace glyphpad::web {

class WebHost final : public Host {
public:
    WebHost();

    void show(const ScreenModel& screen) override;
    // The reports go on the screen: standard output is never redirected.
    void write_output(std::string_view) override {}
    bool input_redirected() const override { return false; }
    bool output_redirected() const override { return false; }
    InputByte read_input_byte() override { return {}; }

    void block(KeyQueue::Until until, std::optional<std::int64_t> deadline_ns) override;

    void speaker_play(std::uint16_t divisor, std::uint32_t steps) override;
    void speaker_silence() override;

    [[noreturn]] void end_process(const ScreenModel& screen) override;

private:
    // Hands every event the page took to the keyboard side and the canvas.
    void take_events();
    void take_key(const PageEvent& event);
    // Whether keys besides Ctrl+\ are down, for the stop key's hold: the
    // page sees keys go down and up while it has the focus, but for the
    // key-ups a browser loses.
    keys::OtherKeys other_keys_down() const { return keys::other_keys_from_count(keys_down_.count()); }
    // Follows the canvas's size: a new layout, everything painted again.
    void follow_canvas();
    // Paints what changed into the picture and puts it on the canvas.
    void draw();

    WebSpeaker speaker_;
    pixels::Font font_{};
    bool font_loaded_ = false;  // font_ holds the glyph table
    pixels::CellPainter painter_;
    decltype(ScreenModel::cells) cells_{};
    std::vector<std::uint32_t> picture_;  // RGBA, the canvas's size
    bool changed_ = true;
    keys::KeysDown keys_down_;  // by KeyboardEvent.code
};

}  // namespace glyphpad::web
