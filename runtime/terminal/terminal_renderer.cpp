#include "runtime/terminal/terminal_renderer.hpp"

#include <charconv>

#include "runtime/keyboard/cp437.hpp"
#include "runtime/terminal/control_sequences.hpp"

namespace glyphpad {

namespace {

using control::erase_display;
using control::hide_cursor;
using control::pc_colours;
constexpr std::string_view block_utf8 = "\xE2\x96\x88";

void append_number(std::string& out, int n) {
    char digits[12];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

// CSI n <final>, with n left out where it is 1.
void append_csi(std::string& out, int n, char final) {
    out += "\x1b[";
    if (n != 1) append_number(out, n);
    out += final;
}

void append_cup(std::string& out, int row, int column) {
    out += "\x1b[";
    if (row != 1 || column != 1) {
        append_number(out, row);
        if (column != 1) {
            out += ';';
            append_number(out, column);
        }
    }
    out += 'H';
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::int16_t TerminalRenderer::shown_form(std::uint8_t code) const {
    // Ink in reverse video is a space on the terminal: never a plain byte.
    return code == full_block && ink_ == Ink::reverse_space ? static_cast<std::int16_t>(0x100 | code) : code;
}

void TerminalRenderer::set_size(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    notice_shown_ = false;
    forget();
}

void TerminalRenderer::forget() {
    redraw_all_ = true;
    cursor_row_ = cursor_column_ = 0;
    attributes_known_ = false;
}

void TerminalRenderer::set_reverse(bool reverse, std::string& out) {
    if (!attributes_known_) {
        out += pc_colours;
        attributes_known_ = true;
        reverse_ = false;
    }
    if (reverse != reverse_) {
        out += reverse ? "\x1b[7m" : "\x1b[27m";
        reverse_ = reverse;
    }
}

void TerminalRenderer::show_notice(std::string& out) {
    if (notice_shown_) return;
    notice_shown_ = true;
    out += pc_colours;
    out += erase_display;
    out += "\x1b[H";
    out += "GlyphPad needs a terminal of at least 80x24 (this one is ";
    append_number(out, columns_);
    out += 'x';
    append_number(out, rows_);
    out += ").";
    attributes_known_ = true;
    reverse_ = false;
    cursor_row_ = cursor_column_ = 0;
    redraw_all_ = true;
}

bool TerminalRenderer::can_rewrite(int row, int from_column, int count) const {
    // Writing again what a cell already shows is a cursor motion too, where
    // the cell is one plain byte in the current attributes.
    if (!attributes_known_ || reverse_) return false;
    for (int column = from_column; column < from_column + count; ++column) {
        std::int16_t cell = shown_[row - 1][column - 1];
        if (cell < 0x20 || cell > 0x7E) return false;
    }
    return true;
}

void TerminalRenderer::move_to(int row, int column, std::string& out) {
    if (cursor_row_ == row && cursor_column_ == column) return;

    std::string best;
    append_cup(best, row, column);
    if (cursor_row_ == 0) {
        out += best;
        cursor_row_ = row;
        cursor_column_ = column;
        return;
    }

    // Otherwise the shortest vertical motion, then the shortest horizontal one.
    std::string vertical;
    int down = row - cursor_row_;
    if (down == -1) {
        vertical = "\x1bM";  // reverse index: up one, never from the top row here
    } else if (down < 0) {
        append_csi(vertical, -down, 'A');
    } else if (down > 0 && down <= 3) {
        vertical.assign(static_cast<std::size_t>(down), '\n');  // output is raw: a bare line feed
    } else if (down > 3) {
        append_csi(vertical, down, 'B');
    }

    auto shorter = [](std::string& current, std::string candidate) {
        if (candidate.size() < current.size()) current = std::move(candidate);
    };
    std::string horizontal;
    if (cursor_column_ != column) {
        append_csi(horizontal, column, 'G');  // to the column itself
        std::string from_left = "\r";
        if (column > 1) append_csi(from_left, column - 1, 'C');
        shorter(horizontal, from_left);
        if (cursor_column_ != 0) {
            int right = column - cursor_column_;
            std::string relative;
            if (right < 0 && -right <= 4) {
                relative.assign(static_cast<std::size_t>(-right), '\b');
            } else if (right < 0) {
                append_csi(relative, -right, 'D');
            } else if (can_rewrite(row, cursor_column_, right) && right <= 3) {
                // Writing again what the cells show moves right as well.
                for (int c = cursor_column_; c < column; ++c) relative += static_cast<char>(shown_[row - 1][c - 1]);
            } else {
                append_csi(relative, right, 'C');
            }
            shorter(horizontal, relative);
        }
    }
    shorter(best, vertical + horizontal);
    out += best;
    cursor_row_ = row;
    cursor_column_ = column;
}

void TerminalRenderer::put_cell(int row, int column, std::uint8_t code, std::string& out) {
    bool ink = code == full_block;
    bool reverse = ink && ink_ == Ink::reverse_space;
    set_reverse(reverse, out);
    move_to(row, column, out);
    if (ink) {
        out += reverse ? std::string_view(" ") : block_utf8;
    } else if (code >= 0x20 && code <= 0x7E) {
        out += static_cast<char>(code);
    } else if (utf8_) {
        append_utf8(out, unicode_from_cp437(code));
    } else {
        out += '?';
    }
    shown_[row - 1][column - 1] = shown_form(code);
    // After the terminal's last column the cursor waits to wrap: its column
    // is not to be relied on.
    cursor_column_ = column < columns_ ? column + 1 : 0;
}

void TerminalRenderer::render(const ScreenModel& screen, std::string& out) {
    if (!screen.used) return;
    if (!started_) {
        out += hide_cursor;
        started_ = true;
    }
    if (too_small()) {
        show_notice(out);
        return;
    }

    if (screen.clears != clears_seen_) {
        clears_seen_ = screen.clears;
        set_reverse(false, out);
        out += erase_display;  // also blanks what lies beyond the grid on a larger terminal
        redraw_all_ = true;
    }
    int top = (rows_ >= screen_rows || !screen.row25_written) ? 1 : 2;
    if (top != top_) {
        top_ = top;
        redraw_all_ = true;
    }
    if (redraw_all_) {
        for (auto& row : shown_) row.fill(unknown);
    }
    const std::uint32_t dirty = redraw_all_ ? ~0u : screen.dirty_rows;
    redraw_all_ = false;

    for (int terminal_row = 1; terminal_row <= view_rows(); ++terminal_row) {
        int model_row = terminal_row + top_ - 1;
        if (!(dirty & (1u << (model_row - 1)))) continue;
        for (int column = 1; column <= screen_columns; ++column) {
            std::uint8_t code = screen.at(model_row, column);
            if (shown_[terminal_row - 1][column - 1] != shown_form(code)) put_cell(terminal_row, column, code, out);
        }
    }
}

void TerminalRenderer::finish(const ScreenModel& screen, std::string& out) {
    if (!started_) return;
    if (!too_small()) {
        int row = screen.cursor_row - top_ + 1;
        if (row < 1) row = 1;
        if (row > view_rows()) row = view_rows();
        int column = screen.cursor_column > screen_columns ? screen_columns : screen.cursor_column;
        move_to(row, column, out);
    }
    out += control::attributes_and_cursor_back;
    attributes_known_ = false;
}

}  // namespace glyphpad
