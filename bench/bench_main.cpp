// glyphpad_bench: how fast and how frugal the toy is. Prints one line per
// figure; never a pass or a fail.
#include <string>

#include "bench/figures.hpp"

int main(int argc, char** argv) {
    // "tone": the tone's figures only.
    const bool tone_only = argc > 1 && std::string(argv[1]) == "tone";
    // "tone PROGRAM": another build's toy.
    const int program_arg = tone_only ? 2 : 1;
    std::string program = argc > program_arg ? argv[program_arg] : GLYPHPAD_BINARY;
    if (tone_only) {
        glyphpad::bench::tone_figures();
        glyphpad::bench::onset_figures(program);
        glyphpad::bench::sink_tone_figures(program);
        return 0;
    }
    glyphpad::bench::screen_bytes_figures();
    glyphpad::bench::terminal_figures(program);
    glyphpad::bench::tone_figures();
    glyphpad::bench::onset_figures(program);
    glyphpad::bench::sink_tone_figures(program);
}
