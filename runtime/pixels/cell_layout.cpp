#include "runtime/pixels/cell_layout.hpp"

#include <algorithm>

#include "runtime/core/text_screen.hpp"

namespace glyphpad::pixels {

CellLayout layout_for(int width, int height) {
    CellLayout layout;
    layout.width = std::max(width, 0);
    layout.height = std::max(height, 0);
    layout.cw = std::min(layout.width / screen_columns, layout.height / (2 * screen_rows));
    layout.origin_x = (layout.width - screen_columns * layout.cw) / 2;
    layout.origin_y = (layout.height - screen_rows * layout.cell_height()) / 2;
    return layout;
}

}  // namespace glyphpad::pixels
