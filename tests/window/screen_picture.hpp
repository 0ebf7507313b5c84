// The pictures the window must show, built from the program's glyph table:
// the 80 x 25 cells the program should have written, and the pixels a window
// of a given size shows for them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/window/x_session.hpp"

namespace glyphpad::testing::window {

constexpr int rows = 25;
constexpr int columns = 80;
constexpr std::uint8_t block = 219;

// Code page 437 codes, cells[row - 1][column - 1]; a cleared screen is spaces.
struct Cells {
    std::array<std::array<std::uint8_t, columns>, rows> codes;
    Cells();
    std::uint8_t& at(int row, int column) { return codes[row - 1][column - 1]; }
    std::uint8_t at(int row, int column) const { return codes[row - 1][column - 1]; }
    friend bool operator==(const Cells&, const Cells&) = default;
};

// The start screen: the nine legend lines from the top left.
Cells legend_screen();
// Glyph `code` painted big in `slot` (0 to 29: ten across, three bands).
void paint_slot(Cells& cells, int slot, std::uint8_t code);
// Whether `slot` of `cells` shows glyph `code` big.
bool slot_shows(const Cells& cells, int slot, std::uint8_t code);
// Whether some row of `cells` shows `text`.
bool shows_text(const Cells& cells, std::string_view text);

// Console text as the stop reports write it: from a row and column on,
// wrapping at column 80; a line end or wrap on row 25 scrolls all 25 rows.
class ConsoleText {
public:
    ConsoleText(Cells& cells, int row, int column) : cells_(cells), row_(row), column_(column) {}
    ConsoleText& text(std::string_view text);
    ConsoleText& line_end();

private:
    Cells& cells_;
    int row_, column_;
};

// The pixels of a width x height display showing `cells`: cells of cw x 2cw
// pixels, cw = min(width / 80, height / 50), centred on black; pixel (dy, dx)
// of a cell shows pixel (dy * 16 / (2 cw), dx * 8 / cw) of its 8 x 16
// character, whose rows are the glyph's 8 rows each twice. Ink #AAAAAA.
Picture picture_of(const Cells& cells, int width, int height);

// The cells a screenshot shows, read back by the same rule: each cell is the
// lowest code whose picture it is. Nothing when a cell is the picture of no
// code, or the picture is not of that size.
std::optional<Cells> read_cells(const Picture& picture);

// The rows of `cells` as text for failure messages (codes 32 to 126 as they
// are, 219 as '#', others as '?').
std::string dump(const Cells& cells);

// Polls the display's screenshots until one is exactly the picture of
// `expected`, but for the pixels in `covered` (another client's windows).
::testing::AssertionResult screen_shows(const Screenshot& screenshot, const Cells& expected,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(10),
                                        const std::vector<Area>& covered = {});
// Polls until the screen's cells, read back, satisfy `condition`; `cells`
// gets the last ones read.
::testing::AssertionResult screen_reads(const Screenshot& screenshot, const std::function<bool(const Cells&)>& condition,
                                        Cells& cells, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Polls until a screenshot is all `colour`.
::testing::AssertionResult screen_is_all(const Screenshot& screenshot, std::uint32_t colour,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The same for the whole screen of an X server.
Screenshot whole_screen(const XServer& server);
inline ::testing::AssertionResult screen_shows(const XServer& server, const Cells& expected,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(10),
                                               const std::vector<Area>& covered = {}) {
    return screen_shows(whole_screen(server), expected, timeout, covered);
}
inline ::testing::AssertionResult screen_reads(const XServer& server,
                                               const std::function<bool(const Cells&)>& condition, Cells& cells,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return screen_reads(whole_screen(server), condition, cells, timeout);
}

// The glyph's eight row bytes from the glyph table (top row first, bit 7 the
// leftmost pixel).
std::array<std::uint8_t, 8> glyph_rows(std::uint8_t code);

}  // namespace glyphpad::testing::window
