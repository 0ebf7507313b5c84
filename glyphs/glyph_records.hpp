// The embedded glyph records: the program's own font, as text.
#pragma once

#include <cstddef>

namespace glyphpad {

// The record texts one after another, each ended by a NUL, then end_mark.
extern const char GlyphRecords[];
// The size of the store, end mark included (the array's final NUL excluded).
extern const std::size_t GlyphRecordsSize;

// A character that no record text contains.
constexpr char end_mark = '\x7F';

}  // namespace glyphpad
