// The program's own state: a handful of globals with static lifetime.
#pragma once

#include <array>
#include <cstdint>
#include <source_location>
#include <string_view>

#include "runtime/core/key_string.hpp"

namespace glyphpad {

// 1: each painted key sounds its tone; 0: silent.
extern std::int16_t sound_on;

// The 0-based offsets of the next glyph's slot.
struct PaintOriginType {
    std::int16_t origin_column = 0;  // 0 to 72 in steps of 8
    std::int16_t origin_row = 0;     // 0, 8 or 16
};
extern PaintOriginType PaintOrigin;

extern KeyString current_key;
extern KeyString next_key;

// The two one-character texts a glyph is painted with: index 0 a space,
// index 1 the full block. Every access checks its index.
class CellStringsType {
public:
    std::string_view get(int index, std::source_location where = std::source_location::current()) const;
    void set(int index, char text, std::source_location where = std::source_location::current());

private:
    std::array<char, 2> texts_{' ', ' '};
};
extern CellStringsType CellStrings;

// Back to the state of a program that has not started (tests).
void reset_program_state();

}  // namespace glyphpad
