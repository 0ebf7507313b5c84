// glyphpad_bench: how fast and how frugal the toy is. Prints one line per
// figure; never a pass or a fail.
#include <string>

#include "bench/figures.hpp"

int main(int argc, char** argv) {
    std::string program = argc > 1 ? argv[1] : GLYPHPAD_BINARY;
    glyphpad::bench::screen_bytes_figures();
    glyphpad::bench::terminal_figures(program);
    glyphpad::bench::tone_figures();
    glyphpad::bench::sink_tone_figures(program);
}
