// libFuzzer target for the browser's DOM key map: keydown and keyup events
// with any `code`, any `key` (any bytes, not only UTF-8) and any modifier
// flags, at any times, taken as the web host takes them: the map, the PC
// keyboard, the keys down by their `code`, the stop key's hold rule.
//
// Input: events, each
//   [gap]      the time since the event before (gap_ns)
//   [what]     bits 0-1: 0 keydown, 1 keyup, 2 the page lost the focus,
//              3 keydown repeated; bits 2-7: Shift, Ctrl, Alt, Meta, Caps
//              Lock, Num Lock
//   [n] code   the `code`, n & 0x1F bytes
//   [m] key    the `key`, m & 0x0F bytes
//
// Checked on every event:
// - the key is a valid PC key or nothing, and mapping it again gives the same;
// - the keys held down are exactly those whose keydown came and no keyup
//   since (nor a loss of focus), as the hold rule is told;
// - nothing stops the toy but Pause with Ctrl (and neither Alt nor Meta), and
//   Ctrl+\ (the Backslash key with Ctrl, neither Alt nor Meta) held alone for
//   two seconds since its keydown, once per keydown; no other key is Ctrl+\.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/key_properties.hpp"
#include "runtime/keyboard/pc_keyboard.hpp"
#include "runtime/keyboard/stop_key_hold.hpp"
#include "runtime/web/dom_key_map.hpp"

namespace {

using glyphpad::PcKey;
using glyphpad::fuzz::fail;
using glyphpad::fuzz::same_key_event;
using glyphpad::web::DomModifiers;
namespace keys = glyphpad::keys;

constexpr const char* target = "DOM key map";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::string_view> down;  // the codes down, as the web host keeps them
    down.clear();
    glyphpad::fuzz::EventReader input(data, size);
    keys::StopKeyHold hold;
    glyphpad::fuzz::PressedHoldWatch watch;
    std::int64_t now = 0;
    auto others = [&] { return keys::other_keys_from_count(down.size()); };
    auto wake_for_hold = [&](std::int64_t until) { watch.wake(hold, until, down.size(), target); };

    while (!input.done()) {
        now += glyphpad::fuzz::gap_ns(input.byte());
        const std::uint8_t what = input.byte();
        const std::string_view code = input.text(input.byte() & 0x1F);
        const std::string_view key = input.text(input.byte() & 0x0F);
        wake_for_hold(now);

        const unsigned kind = what & 3;
        if (kind == 2) {  // keys let go meanwhile are never seen going up
            down.clear();
            continue;
        }
        if (kind == 1) {
            std::erase(down, code);
            watch.changed(false, now);
            if (hold.take(keys::Stroke::release, std::nullopt, now, others()))
                fail(target, "a keyup gave a key");
            continue;
        }
        const DomModifiers mods{.shift = (what & 0x04) != 0,
                                .ctrl = (what & 0x08) != 0,
                                .alt = (what & 0x10) != 0,
                                .meta = (what & 0x20) != 0,
                                .caps_lock = (what & 0x40) != 0,
                                .num_lock = (what & 0x80) != 0};
        const bool repeat = kind == 3;
        const bool was_down = std::find(down.begin(), down.end(), code) != down.end();
        if (!code.empty() && !was_down) down.push_back(code);

        const auto event = glyphpad::web::key_event_for_dom(code, key, mods);
        if (!same_key_event(event, glyphpad::web::key_event_for_dom(code, key, mods)))
            fail(target, "one event mapped two ways");
        const std::optional<PcKey> pc = event ? keys::pc_key_for(*event) : std::nullopt;
        if (pc && !glyphpad::fuzz::is_valid_pc_key(*pc)) fail(target, "a key that is no PC key");
        const bool chord_alone = mods.ctrl && !mods.alt && !mods.meta;
        if (glyphpad::fuzz::is_break(pc) && !(code == "Pause" && chord_alone))
            fail(target, "the break from a key that is not Ctrl+Pause");
        if (glyphpad::fuzz::is_held_stop(pc) && !(code == "Backslash" && chord_alone))
            fail(target, "Ctrl+\\ from a key that is not Ctrl+\\");

        if (!repeat) watch.changed(glyphpad::fuzz::is_held_stop(pc), now);
        const auto given = hold.take(repeat ? keys::Stroke::repeat : keys::Stroke::press, pc, now, others());
        if (glyphpad::fuzz::is_break(given) && !glyphpad::fuzz::is_break(pc)) watch.hold_break(now, down.size(), target);
    }
    wake_for_hold(now + keys::StopKeyHold::hold_ns);
    return 0;
}
