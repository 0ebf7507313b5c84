#include "bench/print_figure.hpp"

#include <cstdio>

namespace glyphpad::bench {

void print_figure(const std::string& name, double value, const std::string& unit, const std::string& note) {
    std::printf("%-34s %12.3f %-8s %s\n", name.c_str(), value, unit.c_str(), note.c_str());
    std::fflush(stdout);
}

}  // namespace glyphpad::bench
