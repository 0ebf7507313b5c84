// The glyph table and the reader that fills it from the embedded records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <source_location>

namespace glyphpad {

// 256 glyphs of 4 words; word j holds pixel rows 2j (high byte) and 2j + 1.
class GlyphTableType {
public:
    // Every access names both subscripts and checks them.
    std::int32_t get(int code, int word, std::source_location where = std::source_location::current()) const;
    void set(int code, int word, std::int32_t value, std::source_location where = std::source_location::current());

private:
    std::array<std::array<std::int32_t, 4>, 256> words_{};
};

extern GlyphTableType GlyphTable;

// Where the next character of the record store is scanned.
struct RecordCursor {
    const char* store = nullptr;  // the records being read
    std::size_t size = 0;
    std::size_t position = 0;
    bool started = false;
};

extern RecordCursor record_cursor;

// Reads records from another store from now on (tests); nullptr: the embedded records.
void use_record_store(const char* store, std::size_t size);

void rewind_records();
std::int32_t read_number(std::source_location where = std::source_location::current());
void load_glyphs();

}  // namespace glyphpad
