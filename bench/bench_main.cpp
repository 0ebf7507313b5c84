// glyphpad_bench: how fast and how frugal the toy is. Prints one line per
// figure; never a pass or a fail.
#include <cstdio>
#include <string>

#include "bench/figures.hpp"

namespace glyphpad::bench {

void print_figure(const std::string& name, double value, const std::string& unit, const std::string& note) {
    std::printf("%-34s %12.3f %-8s %s\n", name.c_str(), value, unit.c_str(), note.c_str());
    std::fflush(stdout);
}

}  // namespace glyphpad::bench

int main(int argc, char** argv) {
    std::string program = argc > 1 ? argv[1] : GLYPHPAD_BINARY;
    glyphpad::bench::screen_bytes_figures();
    glyphpad::bench::terminal_figures(program);
    glyphpad::bench::tone_figures();
    glyphpad::bench::sink_tone_figures(program);
}
