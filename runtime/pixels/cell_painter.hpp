// Paints text-screen cells into a 32-bit pixel buffer from the program's own
// glyph table, and only the cells that differ from what it painted before.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "runtime/core/text_screen.hpp"
#include "runtime/pixels/cell_layout.hpp"

namespace glyphpad::pixels {

// The eight pixel rows of every code page 437 code, the top row first, bit 7
// the leftmost pixel.
using Font = std::array<std::array<std::uint8_t, 8>, 256>;

// The font as the glyph table holds it (word j: rows 2j and 2j + 1). The
// table must have been loaded.
Font font_from_glyph_table();

// A rectangle of pixels that changed.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// A 32-bit pixel buffer: `pitch` bytes from one row to the next.
struct PixelBuffer {
    std::uint32_t* pixels = nullptr;
    int pitch = 0;
};

class CellPainter {
public:
    // ink and paper are pixel values in the buffer's format.
    CellPainter(const Font& font, std::uint32_t ink, std::uint32_t paper);

    // A new drawable: everything is painted afresh at the next paint.
    void set_layout(const CellLayout& layout);
    const CellLayout& layout() const { return layout_; }

    // Paints every cell of `cells` that differs from the last paint (all of
    // them, and the black border, after set_layout) and returns the changed
    // rectangles, at most one per text row (or one for the whole drawable).
    std::vector<PixelRect> paint(const decltype(ScreenModel::cells)& cells, PixelBuffer buffer);

private:
    void paint_cell(int row, int column, std::uint8_t code, PixelBuffer buffer) const;

    const Font& font_;
    std::uint32_t ink_, paper_;
    CellLayout layout_;
    bool fresh_ = true;
    decltype(ScreenModel::cells) painted_{};
    std::vector<std::uint8_t> glyph_row_of_dy_;  // per pixel row of a cell
    std::vector<std::uint8_t> mask_of_dx_;       // per pixel column of a cell
};

}  // namespace glyphpad::pixels
