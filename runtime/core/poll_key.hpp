// The keyboard service: the next key, never waiting (but for redirected input).
#pragma once

#include "runtime/core/key_string.hpp"
#include "runtime/keyboard/pc_key.hpp"

namespace glyphpad {

// Removes the oldest waiting key and returns it; empty when none is waiting
// or when that key is one that is never reported. With standard input
// redirected it reads one byte from there instead; at its end the program
// ends normally.
KeyString poll_key();

}  // namespace glyphpad
