// IBM code page 437: the PC's character set, in its graphic forms.
//
// Every code draws something: 1 to 31 are the smileys, card suits, arrows and
// the rest of the PC's glyphs for the control codes (1 is U+263A, 21 is the
// section sign U+00A7), 127 is the house U+2302, 128 to 255 are the accented
// letters, box drawing, Greek and mathematical signs. Code 0 is the blank
// cell and maps to U+0000, which a renderer draws as a space.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace glyphpad {

// The Unicode character each code page 437 code draws, indexed by code.
extern const std::array<char32_t, 256> cp437_to_unicode_table;

// The Unicode character that code page 437 `code` draws (U+0000 for code 0).
char32_t unicode_from_cp437(std::uint8_t code);

// The code page 437 code (1 to 255) that draws `c`, or nothing when code
// page 437 has no such character. Control characters (U+0000 to U+001F,
// U+007F, U+0080 to U+009F) have no code: they are not characters one can
// see. Besides each code's own character, a few look-alikes that the PC
// font draws the same are accepted: Greek beta for sharp s (225), Greek mu
// for the micro sign (230), the ohm sign for omega (234), the n-ary sum for
// sigma (228), the phi symbol and the empty set for phi (237), the element-of
// sign for epsilon (238).
std::optional<std::uint8_t> cp437_from_unicode(char32_t c);

}  // namespace glyphpad
