// The ways the program ends: the break stop, the failure stop and the normal
// end, all through stop_program.
#pragma once

#include <cstdint>

#include "runtime/core/failure.hpp"

namespace glyphpad {

// The stop code of a break stop.
constexpr std::int16_t break_marker = -1;

[[noreturn]] void break_stop();
[[noreturn]] void failure_stop(Failure failure, CodePosition position);
[[noreturn]] void stop_program(std::int16_t stop_code);

}  // namespace glyphpad
