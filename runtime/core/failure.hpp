// Run-time failures: their numbers, their messages, and the one way to raise them.
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

namespace glyphpad {

enum class Failure : std::int16_t {
    syntax_error = 2,
    out_of_data = 4,
    illegal_function_call = 5,
    overflow = 6,
    subscript_out_of_range = 9,
    out_of_stack_space = 28,
};

std::string_view failure_message(Failure failure);

// Where a failing step lies: a fixed identification of the step, the same on
// every run. The segment names the source file, the offset its line and column.
struct CodePosition {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;

    static CodePosition of(const std::source_location& where);
    friend bool operator==(CodePosition, CodePosition) = default;
};

// Stops the program with the failure report. The position is the caller's,
// so a service that fails names the place where the program's code goes on.
[[noreturn]] void raise_failure(Failure failure,
                                std::source_location where = std::source_location::current());

}  // namespace glyphpad
