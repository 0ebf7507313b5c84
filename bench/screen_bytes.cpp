// Bytes on the terminal per painted glyph: the renderer, the shortest
// encoding of the same cell changes, and a renderer that places the cursor
// for every cell.
#include <array>
#include <string>
#include <vector>

#include "bench/figures.hpp"
#include "display/program_state.hpp"
#include "display/routines.hpp"
#include "glyphs/glyph_table.hpp"
#include "runtime/terminal/terminal_renderer.hpp"
#include "runtime/core/text_screen.hpp"
#include "tests/core/fake_host.hpp"

namespace glyphpad::bench {

namespace {

struct Change {
    int row, column;
    std::uint8_t code;
};

// Runs the painter and records, per screen operation, the renderer's bytes
// and the cells that became different.
class MeasuringHost : public testing::FakeHost {
public:
    MeasuringHost() { renderer.set_size(25, 80); }
    void show(const ScreenModel& screen) override {
        std::string bytes;
        renderer.render(screen, bytes);
        if (measuring) {
            renderer_bytes += bytes.size();
            for (int r = 1; r <= screen_rows; ++r)
                for (int c = 1; c <= screen_columns; ++c)
                    if (screen.at(r, c) != before[r - 1][c - 1]) changes.push_back({r, c, screen.at(r, c)});
        }
        before = screen.cells;
        FakeHost::show(screen);
    }
    TerminalRenderer renderer;
    bool measuring = false;
    std::size_t renderer_bytes = 0;
    std::vector<Change> changes;
    std::array<std::array<std::uint8_t, 80>, 25> before{};
};

int digits(int n) { return n >= 10 ? 2 : 1; }
int csi(int n) { return 3 + (n == 1 ? 0 : digits(n)); }  // ESC [ n X
int cell_bytes(std::uint8_t code) { return code == full_block ? 3 : 1; }

// The fewest bytes that take the cursor from (row, column) to the target:
// every absolute and relative motion of the VT100/ECMA-48 repertoire, a
// vertical one combined with a horizontal one, and writing known cells again.
// column 0 means the column is not known (after the last column).
int shortest_motion(int row, int column, int to_row, int to_column, const ScreenModel& shown) {
    int cup = 2 + (to_row == 1 && to_column == 1 ? 0 : digits(to_row) + (to_column == 1 ? 0 : 1 + digits(to_column))) + 1;
    int best = cup;
    int dr = to_row - row;
    std::vector<int> vertical = {csi(to_row) /* VPA */};
    if (dr == 0) vertical.push_back(0);
    if (dr > 0) vertical.insert(vertical.end(), {dr /* LF */, csi(dr) /* CUD */});
    if (dr < 0) vertical.insert(vertical.end(), {-dr * 2 /* RI */, csi(-dr) /* CUU */});
    std::vector<int> horizontal = {csi(to_column) /* CHA */, 1 + (to_column > 1 ? csi(to_column - 1) : 0) /* CR, CUF */};
    if (column != 0) {
        int dc = to_column - column;
        if (dc == 0) horizontal.push_back(0);
        if (dc < 0) horizontal.insert(horizontal.end(), {-dc /* BS */, csi(-dc) /* CUB */});
        if (dc > 0) {
            horizontal.push_back(csi(dc));
            bool plain = true;  // rewriting cells that are one byte each
            for (int c = column; c < to_column; ++c) plain = plain && shown.at(to_row, c) != full_block;
            if (plain) horizontal.push_back(dc);
        }
    }
    for (int v : vertical)
        for (int h : horizontal) best = std::min(best, v + h);
    return best;
}

}  // namespace

void screen_bytes_figures() {
    MeasuringHost host;
    testing::run_steps(host, [&] {
        load_glyphs();
        clear_screen();
        locate(1, 1);
        // A full screen of glyphs first, then all 256 glyphs over it.
        for (int code = 0; code < 30; ++code) {
            current_key = KeyString::of_code(219 - code % 2 * 100);
            paint_glyph();
        }
        host.measuring = true;
        for (int code = 0; code < 256; ++code) {
            current_key = KeyString::of_code(code);
            paint_glyph();
        }
    });

    // Replay the same changes with the shortest motions.
    ScreenModel shown;
    for (auto& row : shown.cells) row.fill(' ');
    std::size_t shortest = 0;
    int row = 0, column = 0;
    for (const Change& change : host.changes) {
        shortest += static_cast<std::size_t>(row == 0 ? 7 : shortest_motion(row, column, change.row, change.column, shown));
        shortest += static_cast<std::size_t>(cell_bytes(change.code));
        shown.cells[change.row - 1][change.column - 1] = change.code;
        row = change.row;
        column = change.column < 80 ? change.column + 1 : 0;
    }

    // One cursor placement per cell, every cell written.
    std::size_t per_cell = 0;
    for (int code = 0; code < 256; ++code) {
        int slot = code % 30;
        int top = slot / 10 * 8 + 1, left = slot % 10 * 8 + 1;
        for (int j = 0; j < 4; ++j) {
            std::int32_t word = GlyphTable.get(code, j);
            for (int bit = 0; bit < 16; ++bit) {
                int r = top + 2 * j + (bit < 8 ? 1 : 0), c = left + 7 - bit % 8;
                per_cell += static_cast<std::size_t>(4 + digits(r) + digits(c));  // ESC [ r ; c H
                per_cell += static_cast<std::size_t>(cell_bytes((word >> bit) & 1 ? full_block : ' '));
            }
        }
    }
    double glyphs = 256.0;
    print_figure("bytes_per_glyph", static_cast<double>(host.renderer_bytes) / glyphs, "bytes", "(target: within 1.2x of shortest)");
    print_figure("shortest_bytes_per_glyph", static_cast<double>(shortest) / glyphs, "bytes");
    print_figure("ratio_to_shortest", static_cast<double>(host.renderer_bytes) / static_cast<double>(shortest), "x");
    print_figure("cursor_per_cell_bytes_per_glyph", static_cast<double>(per_cell) / glyphs, "bytes");
    print_figure("ratio_to_cursor_per_cell", static_cast<double>(host.renderer_bytes) / static_cast<double>(per_cell), "x");
}

}  // namespace glyphpad::bench
