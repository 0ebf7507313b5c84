// The program's routines.
#pragma once

#include <cstdint>

namespace glyphpad {

// The program's entry: loads the glyphs, shows the legend, runs the key loop.
[[noreturn]] void start_up();
[[noreturn]] void key_loop();
void paint_glyph();
// Sounds the key tone of a glyph code when sound is on.
void key_tone_step(std::int16_t code);

}  // namespace glyphpad
