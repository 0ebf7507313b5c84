// One line of the benchmark's output.
#pragma once

#include <string>

namespace glyphpad::bench {

// One figure: a name, a value and its unit, and what it is measured against.
void print_figure(const std::string& name, double value, const std::string& unit, const std::string& note = "");

}  // namespace glyphpad::bench
