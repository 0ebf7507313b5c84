#include "glyphs/glyph_table.hpp"

#include <limits>

#include "glyphs/glyph_records.hpp"
#include "runtime/core/break_check.hpp"
#include "runtime/core/checked_int.hpp"
#include "runtime/core/failure.hpp"

namespace glyphpad {

GlyphTableType GlyphTable;
RecordCursor record_cursor;

namespace {

bool in_range(int code, int word) { return code >= 0 && code <= 255 && word >= 0 && word <= 3; }

// The store being read; the embedded records unless a test chose another.
const char* active_store = GlyphRecords;
std::size_t active_size = 0;  // of a store other than the embedded one

char at(std::size_t position) {
    // Past the end of a malformed store reads as the end mark.
    return position < record_cursor.size ? record_cursor.store[position] : end_mark;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

void skip_blanks() {
    while (is_blank(at(record_cursor.position))) ++record_cursor.position;
}

}  // namespace

std::int32_t GlyphTableType::get(int code, int word, std::source_location where) const {
    if (!in_range(code, word)) raise_failure(Failure::subscript_out_of_range, where);
    return words_[static_cast<std::size_t>(code)][static_cast<std::size_t>(word)];
}

void GlyphTableType::set(int code, int word, std::int32_t value, std::source_location where) {
    if (!in_range(code, word)) raise_failure(Failure::subscript_out_of_range, where);
    words_[static_cast<std::size_t>(code)][static_cast<std::size_t>(word)] = value;
}

void use_record_store(const char* store, std::size_t size) {
    active_store = store ? store : GlyphRecords;
    active_size = size;
    record_cursor = RecordCursor{};
}

void rewind_records() {
    record_cursor.store = active_store;
    record_cursor.size = active_store == GlyphRecords ? GlyphRecordsSize : active_size;
    record_cursor.position = 0;
    record_cursor.started = true;
}

std::int32_t read_number(std::source_location where) {
    if (!record_cursor.started) rewind_records();
    skip_blanks();
    if (at(record_cursor.position) == end_mark) raise_failure(Failure::out_of_data, where);

    // Blanks between digits (carriage returns too) do not end the number.
    std::int64_t value = 0;
    bool too_large = false;
    for (;;) {
        char c = at(record_cursor.position);
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (value > std::numeric_limits<std::int32_t>::max()) {
                too_large = true;
                value = 0;
            }
        } else if (!is_blank(c) && c != '\r') {
            break;
        }
        ++record_cursor.position;
    }

    skip_blanks();
    char separator = at(record_cursor.position);
    if (separator != ',' && separator != '\0') raise_failure(Failure::syntax_error, where);
    ++record_cursor.position;  // past the comma, or onto the next record (or the end mark)
    if (too_large) raise_failure(Failure::overflow, where);
    return static_cast<std::int32_t>(value);
}

void load_glyphs() {
    check_break();
    rewind_records();
    check_break();
    for (std::int16_t code = 0; code <= 255;) {
        check_break();
        for (std::int16_t word = 0; word <= 3;) {
            check_break();
            GlyphTable.set(code, word, read_number());
            check_break();
            word = checked16(word + 1);
        }
        check_break();
        code = checked16(code + 1);
    }
    check_break();
}

}  // namespace glyphpad
