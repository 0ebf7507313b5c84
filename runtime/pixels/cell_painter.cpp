#include "runtime/pixels/cell_painter.hpp"

#include <algorithm>

#include "glyphs/glyph_table.hpp"

namespace glyphpad::pixels {

Font font_from_glyph_table() {
    Font font{};
    for (int code = 0; code < 256; ++code) {
        for (int word = 0; word < 4; ++word) {
            const auto bits = static_cast<std::uint32_t>(GlyphTable.get(code, word));
            font[code][2 * word] = static_cast<std::uint8_t>(bits >> 8);
            font[code][2 * word + 1] = static_cast<std::uint8_t>(bits);
        }
    }
    return font;
}

CellPainter::CellPainter(const Font& font, std::uint32_t ink, std::uint32_t paper)
    : font_(font), ink_(ink), paper_(paper) {}

void CellPainter::set_layout(const CellLayout& layout) {
    layout_ = layout;
    fresh_ = true;
    glyph_row_of_dy_.resize(static_cast<std::size_t>(layout.cell_height()));
    for (int dy = 0; dy < layout.cell_height(); ++dy)
        glyph_row_of_dy_[static_cast<std::size_t>(dy)] = static_cast<std::uint8_t>(layout.glyph_row(dy));
    mask_of_dx_.resize(static_cast<std::size_t>(layout.cw));
    for (int dx = 0; dx < layout.cw; ++dx)
        mask_of_dx_[static_cast<std::size_t>(dx)] = static_cast<std::uint8_t>(0x80u >> layout.glyph_column(dx));
}

void CellPainter::paint_cell(int row, int column, std::uint8_t code, PixelBuffer buffer) const {
    const auto& glyph = font_[code];
    const int x = layout_.cell_x(column);
    const int y = layout_.cell_y(row);
    auto* line = reinterpret_cast<std::uint8_t*>(buffer.pixels) + static_cast<std::ptrdiff_t>(y) * buffer.pitch;
    for (std::size_t dy = 0; dy < glyph_row_of_dy_.size(); ++dy, line += buffer.pitch) {
        const std::uint8_t bits = glyph[glyph_row_of_dy_[dy]];
        std::uint32_t* pixel = reinterpret_cast<std::uint32_t*>(line) + x;
        for (std::uint8_t mask : mask_of_dx_) *pixel++ = (bits & mask) ? ink_ : paper_;
    }
}

std::vector<PixelRect> CellPainter::paint(const decltype(ScreenModel::cells)& cells, PixelBuffer buffer) {
    std::vector<PixelRect> changed;
    if (fresh_) {
        // The border and every cell.
        auto* line = reinterpret_cast<std::uint8_t*>(buffer.pixels);
        for (int y = 0; y < layout_.height; ++y, line += buffer.pitch)
            std::fill_n(reinterpret_cast<std::uint32_t*>(line), layout_.width, paper_);
        if (layout_.cw > 0) {
            for (int row = 1; row <= screen_rows; ++row)
                for (int column = 1; column <= screen_columns; ++column)
                    paint_cell(row, column, cells[row - 1][column - 1], buffer);
        }
        painted_ = cells;
        fresh_ = false;
        changed.push_back({0, 0, layout_.width, layout_.height});
        return changed;
    }
    if (layout_.cw == 0) return changed;
    for (int row = 1; row <= screen_rows; ++row) {
        const auto& now = cells[row - 1];
        auto& before = painted_[row - 1];
        if (now == before) continue;
        int first = screen_columns, last = 0;
        for (int column = 1; column <= screen_columns; ++column) {
            const std::uint8_t code = now[column - 1];
            if (code == before[column - 1]) continue;
            paint_cell(row, column, code, buffer);
            before[column - 1] = code;
            first = std::min(first, column);
            last = column;
        }
        changed.push_back({layout_.cell_x(first), layout_.cell_y(row), (last - first + 1) * layout_.cw,
                           layout_.cell_height()});
    }
    return changed;
}

}  // namespace glyphpad::pixels
