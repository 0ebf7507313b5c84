// The result of poll_key: no key, one character, or code 0 and an extended key code.
#pragma once

#include <cstdint>
#include <source_location>

namespace glyphpad {

class KeyString {
public:
    KeyString() = default;
    static KeyString character(std::uint8_t code) { return KeyString(1, code, 0); }
    static KeyString extended(std::uint8_t code) { return KeyString(2, 0, code); }
    // The one-character string of a code; outside 0 to 255 that is
    // "Illegal function call".
    static KeyString of_code(int code, std::source_location where = std::source_location::current());

    int length() const { return length_; }
    bool empty() const { return length_ == 0; }
    // The code of the first / last character; on an empty string that is
    // "Illegal function call".
    int first(std::source_location where = std::source_location::current()) const;
    int last(std::source_location where = std::source_location::current()) const;

    friend bool operator==(const KeyString&, const KeyString&) = default;

private:
    KeyString(std::uint8_t length, std::uint8_t first, std::uint8_t second)
        : length_(length), bytes_{first, second} {}

    std::uint8_t length_ = 0;
    std::uint8_t bytes_[2] = {0, 0};
};

}  // namespace glyphpad
