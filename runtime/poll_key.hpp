// The keyboard service: the next key, never waiting (but for redirected input).
#pragma once

#include "runtime/key_string.hpp"
#include "runtime/pc_key.hpp"

namespace glyphpad {

// Whether an extended key code is reported by poll_key.
bool is_reported_extended(int code);

// Removes the oldest waiting key and returns it; empty when none is waiting
// or when that key is one that is never reported. With standard input
// redirected it reads one byte from there instead; at its end the program
// ends normally.
KeyString poll_key();

}  // namespace glyphpad
