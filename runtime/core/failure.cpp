#include "runtime/core/failure.hpp"

#include "runtime/core/stop.hpp"

namespace glyphpad {

std::string_view failure_message(Failure failure) {
    switch (failure) {
        case Failure::syntax_error: return "Syntax error";
        case Failure::out_of_data: return "Out of DATA";
        case Failure::illegal_function_call: return "Illegal function call";
        case Failure::overflow: return "Overflow";
        case Failure::subscript_out_of_range: return "Subscript out of range";
        case Failure::out_of_stack_space: return "Out of stack space";
    }
    return "Unprintable error";
}

CodePosition CodePosition::of(const std::source_location& where) {
    // The file's name without its folders, so that the position does not
    // depend on where the program was built.
    std::string_view file = where.file_name();
    if (auto slash = file.find_last_of('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (char c : file) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    // Two steps on one line differ by their column.
    auto offset = (where.line() << 7) | (where.column() & 0x7F);
    return {static_cast<std::uint16_t>(hash ^ (hash >> 16)), static_cast<std::uint16_t>(offset)};
}

void raise_failure(Failure failure, std::source_location where) {
    failure_stop(failure, CodePosition::of(where));
}

}  // namespace glyphpad
