#include "tests/terminal/vterm_screen.hpp"

extern "C" {
#include <vterm.h>
}

namespace glyphpad::testing {

namespace {

int settermprop(VTermProp prop, VTermValue* value, void* user) {
    auto* visible = static_cast<bool*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) *visible = value->boolean != 0;
    return 1;
}

VTermScreenCallbacks callbacks = {};

int colour_index(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1;
}

}  // namespace

VtermScreen::VtermScreen(int rows, int columns) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks.settermprop = settermprop;
    vterm_screen_set_callbacks(screen_, &callbacks, &cursor_visible_);
    vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

void VtermScreen::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
}

VtermScreen::Cell VtermScreen::cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    return {static_cast<char32_t>(c.chars[0]), c.attrs.reverse != 0, colour_index(c.fg, true),
            colour_index(c.bg, false)};
}

bool VtermScreen::Cell::ink() const {
    constexpr int light_grey = 7;
    bool blank = character == U' ' || character == 0;
    return blank && (reverse ? foreground == light_grey : background == light_grey);
}

std::string VtermScreen::row_text(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column) {
        Cell c = cell(row, column);
        if (c.ink())
            text += '#';
        else if (c.character == 0)
            text += ' ';
        else if (c.character < 0x80)
            text += static_cast<char>(c.character);
        else
            text += '?';
    }
    return text;
}

int VtermScreen::cursor_row() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int VtermScreen::cursor_column() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

}  // namespace glyphpad::testing
