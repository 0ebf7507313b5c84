// GlyphPad: every key a huge glyph, with a short low tone.
#include "display/routines.hpp"
#include "runtime/host.hpp"
#include "runtime/terminal_host.hpp"

int main() {
    static glyphpad::TerminalHost terminal;
    glyphpad::set_host(&terminal);
    glyphpad::start_up();
}
