// Shows the screen model on a terminal: pure, from the model and what the
// terminal is known to show to the bytes that bring it up to date. Only
// changed cells are written, each reached by the shortest cursor motion.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/core/text_screen.hpp"

namespace glyphpad {

class TerminalRenderer {
public:
    enum class Ink : std::uint8_t {
        block,          // U+2588 as UTF-8
        reverse_space,  // a space in reverse video, where the block would not show as one cell
    };

    // The smallest terminal the grid fits on: rows 1 to 24 are shown, and
    // rows 2 to 25 once something has been written on row 25.
    static constexpr int min_rows = 24;
    static constexpr int min_columns = 80;

    explicit TerminalRenderer(Ink ink = Ink::block, bool utf8 = true) : ink_(ink), utf8_(utf8) {}

    // A new terminal size: what it shows is unknown from now on.
    void set_size(int rows, int columns);
    // The terminal's content, cursor and attributes are unknown again.
    void forget();

    // Appends to `out` the bytes that make the terminal show the model.
    void render(const ScreenModel& screen, std::string& out);
    // Appends the bytes that hand the terminal back: the cursor at the
    // model's cursor, attributes reset, the cursor shown.
    void finish(const ScreenModel& screen, std::string& out);

    bool too_small() const { return rows_ < min_rows || columns_ < min_columns; }
    // The model row shown on the terminal's top row.
    int top_row() const { return top_; }

private:
    static constexpr std::int16_t unknown = -1;

    std::int16_t shown_form(std::uint8_t code) const;
    int view_rows() const { return rows_ < screen_rows ? rows_ : screen_rows; }
    void show_notice(std::string& out);
    void move_to(int row, int column, std::string& out);
    void put_cell(int row, int column, std::uint8_t code, std::string& out);
    bool can_rewrite(int row, int from_column, int count) const;
    void set_reverse(bool reverse, std::string& out);

    Ink ink_;
    bool utf8_;
    int rows_ = min_rows;
    int columns_ = min_columns;
    int top_ = 1;
    bool started_ = false;
    bool notice_shown_ = false;
    bool redraw_all_ = true;
    std::uint32_t clears_seen_ = 0;
    // What each terminal cell of the grid shows, by terminal row.
    std::array<std::array<std::int16_t, screen_columns>, screen_rows> shown_{};
    int cursor_row_ = 0;     // terminal row, 0 when unknown
    int cursor_column_ = 0;  // terminal column, 0 when unknown (or pending a wrap)
    bool attributes_known_ = false;
    bool reverse_ = false;
};

}  // namespace glyphpad
