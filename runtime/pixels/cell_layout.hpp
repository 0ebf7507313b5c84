// Where the 80 x 25 text screen lies on a drawable of W x H pixels (a window,
// a canvas).
//
// Every cell is cw x 2cw pixels with cw = min(W div 80, H div 50), and the
// grid is centred on black. A cell's pixel (dy, dx) shows the character pixel
// (dy * 16 div 2cw, dx * 8 div cw) of the 8 x 16 cell, whose 16 rows are the
// glyph's 8 rows each drawn twice, as a VGA draws an 8 x 8 font. Where cw is a
// multiple of 8 this is the 640 x 400 screen scaled by a whole number.
#pragma once

namespace glyphpad::pixels {

struct CellLayout {
    int width = 0;   // the drawable, in pixels
    int height = 0;
    int cw = 0;      // cell width; the cell height is 2 * cw. 0: too small
    int origin_x = 0;  // the top-left pixel of cell (row 1, column 1)
    int origin_y = 0;

    int cell_height() const { return 2 * cw; }
    // The top-left pixel of the cell at row, column (both from 1).
    int cell_x(int column) const { return origin_x + (column - 1) * cw; }
    int cell_y(int row) const { return origin_y + (row - 1) * cell_height(); }
    // The character pixel column (0-7) shown by pixel dx of a cell, and the
    // glyph row (0-7) shown by pixel row dy.
    int glyph_column(int dx) const { return dx * 8 / cw; }
    int glyph_row(int dy) const { return (dy * 16 / cell_height()) / 2; }
};

// The layout for a drawable of width x height pixels. A drawable smaller than
// 80 x 50 gets cw 0: nothing but black.
CellLayout layout_for(int width, int height);

}  // namespace glyphpad::pixels
