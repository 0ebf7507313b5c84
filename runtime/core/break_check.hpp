// The break request and the check that runs before every step of the program.
#pragma once

#include <atomic>

namespace glyphpad {

// Set by the keyboard side when the break key is pressed, cleared only by
// check_break. A flag, not a counter: several presses between two checks
// count once.
extern std::atomic<bool> break_request;

[[noreturn]] void take_break();

// With nothing pending this only reads the flag.
inline void check_break() {
    if (break_request.load(std::memory_order_relaxed)) [[unlikely]]
        take_break();
}

}  // namespace glyphpad
