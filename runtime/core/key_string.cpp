#include "runtime/core/key_string.hpp"

#include "runtime/core/failure.hpp"

namespace glyphpad {

KeyString KeyString::of_code(int code, std::source_location where) {
    if (code < 0 || code > 255) raise_failure(Failure::illegal_function_call, where);
    return character(static_cast<std::uint8_t>(code));
}

int KeyString::first(std::source_location where) const {
    if (length_ == 0) raise_failure(Failure::illegal_function_call, where);
    return bytes_[0];
}

int KeyString::last(std::source_location where) const {
    if (length_ == 0) raise_failure(Failure::illegal_function_call, where);
    return bytes_[length_ - 1];
}

}  // namespace glyphpad
