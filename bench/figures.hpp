// The benchmark's figures, one function per group; each prints its lines.
#pragma once

#include <string>

namespace glyphpad::testing {
class PtySession;
}

namespace glyphpad::bench {

// One figure: a name, a value and its unit, and what it is measured against.
void print_figure(const std::string& name, double value, const std::string& unit, const std::string& note = "");

// Stops the program in the session with the break key and one more key.
void stop(testing::PtySession& session);

void screen_bytes_figures();
void terminal_figures(const std::string& program);
void tone_figures();
void sink_tone_figures(const std::string& program);

}  // namespace glyphpad::bench
