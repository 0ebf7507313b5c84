// Where the program's thread waits: for a key, for the prompt's key, or for
// a time. A break request ends the first and the last early; every wait acts
// on the host's news.
#pragma once

#include <cstdint>

namespace glyphpad {

// Sleeps while the key queue is empty and no break request is pending. With
// standard input redirected it returns at once: reading it is the wait.
void wait_for_key();

// Sleeps until the key queue holds a key; break requests do not end it.
void wait_for_any_key();

// Sleeps until the host's clock reaches `deadline` (nanoseconds); with
// wake_on_break, a break request ends the sleep early.
void sleep_until(std::int64_t deadline, bool wake_on_break);

}  // namespace glyphpad
