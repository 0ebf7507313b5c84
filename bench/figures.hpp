// The benchmark's figures, one function per group; each prints its lines.
#pragma once

#include <string>

#include "bench/print_figure.hpp"

namespace glyphpad::testing {
class PtySession;
}

namespace glyphpad::bench {

// Stops the program in the session with the break key and one more key.
void stop(testing::PtySession& session);

void screen_bytes_figures();
void terminal_figures(const std::string& program);
void tone_figures();
void sink_tone_figures(const std::string& program);
// Key to onset beside a minimal ALSA program, on PulseAudio and on PipeWire.
void onset_figures(const std::string& program);

}  // namespace glyphpad::bench
