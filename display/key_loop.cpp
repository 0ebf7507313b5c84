#include "display/program_state.hpp"
#include "display/routines.hpp"
#include "runtime/core/break_check.hpp"
#include "runtime/core/checked_int.hpp"
#include "runtime/core/poll_key.hpp"
#include "runtime/core/waiting.hpp"

namespace glyphpad {

namespace {
constexpr int ctrl_home = 119;
constexpr int home = 71;
constexpr int extended_glyph_offset = 120;
}  // namespace

void key_loop() {
    for (;;) {
        // Wait for a key; sleeping between passes while none is there.
        for (;;) {
            check_break();
            current_key = poll_key();
            if (!current_key.empty()) break;
            wait_for_key();
        }
        // Drain: of the keys waiting now, only the last one counts.
        for (;;) {
            check_break();
            next_key = poll_key();
            if (next_key.empty()) break;
            current_key = next_key;
        }
        check_break();
        if (current_key.first() == 0 && current_key.last() == ctrl_home) {
            sound_on = checked16(1 - sound_on);
            continue;
        }
        check_break();
        if (current_key.first() == 0 && current_key.last() == home) {
            PaintOrigin.origin_column = 0;
            PaintOrigin.origin_row = 0;
            continue;
        }
        check_break();
        if (current_key.first() == 0)
            current_key = KeyString::of_code(checked16(current_key.last() + extended_glyph_offset));
        check_break();
        paint_glyph();
        check_break();
    }
}

}  // namespace glyphpad
