// The program's integers are 16-bit signed; the checked operations stop the
// program with "Overflow" when a result falls outside -32768 to 32767.
#pragma once

#include <cstdint>
#include <limits>
#include <source_location>

#include "runtime/core/failure.hpp"

namespace glyphpad {

// Narrows the result of a checked operation, computed in a wider type, to
// 16 bits: checked16(a + b), checked16(word % 2).
inline std::int16_t checked16(std::int64_t result,
                              std::source_location where = std::source_location::current()) {
    if (result < std::numeric_limits<std::int16_t>::min() || result > std::numeric_limits<std::int16_t>::max())
        raise_failure(Failure::overflow, where);
    return static_cast<std::int16_t>(result);
}

}  // namespace glyphpad
