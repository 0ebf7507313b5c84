#include "runtime/core/text_screen.hpp"

#include <algorithm>

#include "runtime/core/failure.hpp"
#include "runtime/core/host.hpp"

namespace glyphpad {

ScreenModel TextScreen;

namespace {

void mark_row(int row) { TextScreen.dirty_rows |= 1u << (row - 1); }

void blank_row(int row) {
    TextScreen.cells[row - 1].fill(' ');
    mark_row(row);
}

// Moves rows first + 1 .. last up by one; `last` becomes blank.
void scroll_up(int first, int last) {
    for (int row = first; row < last; ++row) {
        TextScreen.cells[row - 1] = TextScreen.cells[row];
        mark_row(row);
    }
    blank_row(last);
}

// A new line by the screen's rule: row 24 scrolls rows 1 to 24, row 25 scrolls
// them too and goes to row 24.
void screen_new_line() {
    TextScreen.cursor_column = 1;
    if (TextScreen.cursor_row >= scroll_rows) {
        scroll_up(1, scroll_rows);
        TextScreen.cursor_row = scroll_rows;
    } else {
        ++TextScreen.cursor_row;
    }
}

void store(int row, int column, std::uint8_t code) {
    if (TextScreen.cells[row - 1][column - 1] == code) return;
    TextScreen.cells[row - 1][column - 1] = code;
    mark_row(row);
    if (row == screen_rows) TextScreen.row25_written = true;
}

void show() {
    host().show(TextScreen);
    TextScreen.dirty_rows = 0;
}

// The console's line end, or its wrap: rows 1 to 24 go down one, row 25
// scrolls the whole screen, all 25 rows. The screen cursor follows by its own
// rule: down one, but row 24 stays 24 and row 25 becomes 24.
void console_new_line() {
    TextScreen.report_column = 1;
    if (TextScreen.report_row == screen_rows) {
        scroll_up(1, screen_rows);
    } else {
        ++TextScreen.report_row;
    }
    TextScreen.cursor_column = 1;
    TextScreen.cursor_row = static_cast<std::int16_t>(std::min(TextScreen.cursor_row + 1, scroll_rows));
}

void start_report() {
    if (TextScreen.report_started) return;
    TextScreen.report_started = true;
    TextScreen.report_row = TextScreen.cursor_row;
    TextScreen.report_column = TextScreen.cursor_column;
}

}  // namespace

void reset_text_screen() { TextScreen = ScreenModel{}; }

void clear_screen() {
    for (int row = 1; row <= screen_rows; ++row) blank_row(row);
    TextScreen.cursor_row = 1;
    TextScreen.cursor_column = 1;
    TextScreen.used = true;
    ++TextScreen.clears;
    show();
}

void locate(std::int16_t row, std::int16_t column, std::source_location where) {
    if (row < 1 || row > screen_rows || column < 1 || column > screen_columns)
        raise_failure(Failure::illegal_function_call, where);
    TextScreen.cursor_row = row;
    TextScreen.cursor_column = column;
    show();
}

namespace {

void put_text(std::string_view text) {
    if (text.empty()) return;
    int room = screen_columns + 1 - TextScreen.cursor_column;
    if (room < static_cast<int>(text.size()) && TextScreen.cursor_column != 1) screen_new_line();
    for (char c : text) {
        if (TextScreen.cursor_column == screen_columns + 1) screen_new_line();
        store(TextScreen.cursor_row, TextScreen.cursor_column, static_cast<std::uint8_t>(c));
        ++TextScreen.cursor_column;
    }
}

}  // namespace

void print_text(std::string_view text) {
    put_text(text);
    show();
}

void print_line(std::string_view text) {
    put_text(text);
    screen_new_line();
    show();
}

void report_text(std::string_view text) {
    start_report();
    for (char c : text) {
        // A report that starts behind column 80 begins on the next row.
        if (TextScreen.report_column == screen_columns + 1) console_new_line();
        store(TextScreen.report_row, TextScreen.report_column, static_cast<std::uint8_t>(c));
        ++TextScreen.report_column;
    }
    show();
}

void report_line_end() {
    start_report();
    console_new_line();
    show();
}

}  // namespace glyphpad
