// GlyphPad: every key a huge glyph, with a short low tone.
#include "display/routines.hpp"
#include "runtime/core/host.hpp"

int main() { return glyphpad::run_on_host(glyphpad::start_up); }
