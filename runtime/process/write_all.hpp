// Writing every byte to a descriptor, the one loop for it.
#pragma once

#include <cstddef>
#include <string_view>

namespace glyphpad {

// Writes all of `bytes`, going on after interruptions and short writes.
// With a bound (milliseconds, 0 or more), it waits at most that long in all
// for the descriptor to take bytes and gives up after; the descriptor's own
// flags are left alone. Only async-signal-safe calls. True when every byte
// was written.
bool write_all(int fd, std::string_view bytes, int bound_ms = -1);

}  // namespace glyphpad
