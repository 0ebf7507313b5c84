// The 80 x 25 character screen with one cursor: the model that every screen
// operation changes, shown by the host after each operation.
#pragma once

#include <array>
#include <cstdint>
#include <source_location>
#include <string_view>

namespace glyphpad {

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;
constexpr int scroll_rows = 24;  // rows 1 to 24 scroll; row 25 stands apart
constexpr std::uint8_t full_block = 219;

struct ScreenModel {
    // Code page 437 codes; cells[row - 1][column - 1].
    std::array<std::array<std::uint8_t, screen_columns>, screen_rows> cells{};
    // The program's cursor; the column is 81 after a character in column 80.
    std::int16_t cursor_row = 1;
    std::int16_t cursor_column = 1;

    bool used = false;           // clear_screen has run: the program owns the display
    bool row25_written = false;  // something has been written on row 25
    std::uint32_t dirty_rows = 0;  // bit row - 1: changed since the host last showed it
    std::uint32_t clears = 0;      // clear_screen calls so far

    // Where the stop report's console text goes on; set by its first piece.
    bool report_started = false;
    std::int16_t report_row = 1;
    std::int16_t report_column = 1;

    std::uint8_t at(int row, int column) const { return cells[row - 1][column - 1]; }
};

extern ScreenModel TextScreen;

void reset_text_screen();

void clear_screen();
void locate(std::int16_t row, std::int16_t column, std::source_location where = std::source_location::current());
void print_text(std::string_view text);
void print_line(std::string_view text);

// The stop reports are console text: they start at the screen cursor, wrap
// at column 80 and scroll all 25 rows from row 25. They move the screen
// cursor only where they begin a new row, by the screen's own new-line rule.
void report_text(std::string_view text);
void report_line_end();

}  // namespace glyphpad
