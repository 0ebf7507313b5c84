// A real terminal emulator (libvterm) to read the program's output with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace glyphpad::testing {

class VtermScreen {
public:
    VtermScreen(int rows, int columns);
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void feed(std::string_view bytes);
    void resize(int rows, int columns);

    struct Cell {
        char32_t character;  // 0 for a never written cell
        bool reverse;
        int foreground;  // palette index, -1 for the default colour or RGB
        int background;
        // Ink as the toy draws it: a blank cell that shows light grey, a
        // space in reverse video over grey letters or on a grey background.
        // The font's full block (U+2588) is not ink.
        bool ink() const;
    };
    Cell cell(int row, int column) const;  // 1-based
    // Row as text: ink is '#', a never written cell ' ', any other character
    // beyond ASCII (the full block too) '?'.
    std::string row_text(int row) const;
    int cursor_row() const;
    int cursor_column() const;
    bool cursor_visible() const { return cursor_visible_; }
    int rows() const { return rows_; }
    int columns() const { return columns_; }

private:
    static int on_termprop(int prop, void* value, void* user);
    VTerm* vt_;
    VTermScreen* screen_;
    int rows_, columns_;
    bool cursor_visible_ = true;
};

}  // namespace glyphpad::testing
