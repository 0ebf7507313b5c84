// libFuzzer target for the window's SDL key map: key presses and releases of
// any scancode with any modifier state, the text SDL says they typed (any
// bytes, not only UTF-8), and text with no key press, at any times, taken as
// the window host takes them: the map, the PC keyboard, the keys SDL sees
// down, the stop key's hold rule.
//
// Input: events, each
//   [gap]        the time since the event before (gap_ns)
//   [what]       bits 0-1: 0 key press, 1 key release, 2 text alone,
//                3 key press repeated; with 0x04 the press comes with text
//   [scancode]   two bytes, little-endian, modulo SDL_NUM_SCANCODES
//   [mods]       two bytes, little-endian: SDL's KMOD_ bits
//   [n] text     the text, n & 0x0F bytes
//
// Checked on every event:
// - the key is a valid PC key or nothing, and mapping it again gives the same;
// - the keys held down are exactly those pressed and not released since, as
//   the hold rule is told;
// - nothing stops the toy but Pause with Ctrl (and neither Alt nor Super),
//   and Ctrl+\ (the backslash key with Ctrl, neither Alt nor Super) held
//   alone for two seconds since its press, once per press; text alone is
//   never the break nor Ctrl+\.
#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/key_properties.hpp"
#include "runtime/keyboard/pc_keyboard.hpp"
#include "runtime/keyboard/stop_key_hold.hpp"
#include "runtime/window/sdl_key_map.hpp"

namespace {

using glyphpad::PcKey;
using glyphpad::fuzz::fail;
using glyphpad::fuzz::same_key_event;
namespace keys = glyphpad::keys;
namespace window = glyphpad::window;

constexpr const char* target = "SDL key map";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    glyphpad::fuzz::EventReader input(data, size);
    std::bitset<SDL_NUM_SCANCODES> down;  // as SDL's keyboard state has them
    keys::StopKeyHold hold;
    glyphpad::fuzz::PressedHoldWatch watch;
    std::int64_t now = 0;
    auto others = [&] { return keys::other_keys_from_count(down.count()); };
    auto wake_for_hold = [&](std::int64_t until) { watch.wake(hold, until, down.count(), target); };

    while (!input.done()) {
        now += glyphpad::fuzz::gap_ns(input.byte());
        const std::uint8_t what = input.byte();
        const unsigned low = input.byte();
        const auto scancode = static_cast<SDL_Scancode>((low | input.byte() << 8) % SDL_NUM_SCANCODES);
        const unsigned mods_low = input.byte();
        const auto sdl_mods = static_cast<std::uint16_t>(mods_low | input.byte() << 8);
        const std::string_view text = input.text(input.byte() & 0x0F);
        wake_for_hold(now);

        const unsigned kind = what & 3;
        const bool chord_alone = (sdl_mods & KMOD_CTRL) && !(sdl_mods & KMOD_ALT) && !(sdl_mods & KMOD_GUI);
        std::optional<keys::KeyEvent> event;
        keys::Stroke stroke = keys::Stroke::press;
        if (kind == 1) {
            down[scancode] = false;
            watch.changed(false, now);
            if (hold.take(keys::Stroke::release, std::nullopt, now, others())) fail(target, "a release gave a key");
            continue;
        }
        if (kind == 2) {
            // Text with no key press goes by the modifiers held, and only
            // where the text decides.
            keys::KeyEvent bare;
            bare.mods = window::modifiers_from_sdl(sdl_mods);
            if (!window::text_decides(bare)) continue;
            event = window::with_typed_text(bare, text);
            if (!same_key_event(event, window::with_typed_text(bare, text))) fail(target, "one text mapped two ways");
        } else {
            if (kind == 3) stroke = keys::Stroke::repeat;
            else down[scancode] = true;
            const std::optional<std::string_view> typed =
                (what & 0x04) ? std::optional<std::string_view>(text) : std::nullopt;
            event = window::key_event_for_press(scancode, sdl_mods, typed);
            if (!same_key_event(event, window::key_event_for_press(scancode, sdl_mods, typed)))
                fail(target, "one key press mapped two ways");
        }
        const std::optional<PcKey> pc = event ? keys::pc_key_for(*event) : std::nullopt;
        if (pc && !glyphpad::fuzz::is_valid_pc_key(*pc)) fail(target, "a key that is no PC key");
        const bool by_key = kind != 2;
        if (glyphpad::fuzz::is_break(pc) && !(by_key && scancode == SDL_SCANCODE_PAUSE && chord_alone))
            fail(target, "the break from a key that is not Ctrl+Pause");
        const bool backslash = scancode == SDL_SCANCODE_BACKSLASH || scancode == SDL_SCANCODE_NONUSHASH;
        if (glyphpad::fuzz::is_held_stop(pc) && !(by_key && backslash && chord_alone))
            fail(target, "Ctrl+\\ from a key that is not Ctrl+\\");

        if (!event) continue;  // the host delivers no stroke for a press that gives no key event
        if (stroke == keys::Stroke::press) watch.changed(glyphpad::fuzz::is_held_stop(pc), now);
        const auto given = hold.take(stroke, pc, now, others());
        if (glyphpad::fuzz::is_break(given) && !glyphpad::fuzz::is_break(pc)) watch.hold_break(now, down.count(), target);
    }
    wake_for_hold(now + keys::StopKeyHold::hold_ns);
    return 0;
}
