#include "tests/window/screen_picture.hpp"

#include <algorithm>
#include <mutex>
#include <sstream>
#include <thread>

#include "glyphs/glyph_table.hpp"

namespace glyphpad::testing::window {

namespace {

constexpr std::uint32_t ink = 0xAAAAAA;
constexpr std::uint32_t paper = 0x000000;

constexpr std::array<std::string_view, 9> legend = {
    "Home=Top", "", "CtrlHome", " = Quiet", "", "CtrlBrk", " = Stop", "", "Hit key!",
};

struct Geometry {
    int cw, x0, y0;
};

Geometry geometry(int width, int height) {
    const int cw = std::min(width / columns, height / (2 * rows));
    return {cw, (width - columns * cw) / 2, (height - rows * 2 * cw) / 2};
}

// Whether pixel (dy, dx) of a cell showing `code` is ink.
bool inked(const std::array<std::uint8_t, 8>& glyph, int cw, int dy, int dx) {
    const int character_row = dy * 16 / (2 * cw);  // 0 to 15
    const int character_column = dx * 8 / cw;       // 0 to 7
    return (glyph[character_row / 2] >> (7 - character_column)) & 1;
}

const std::array<std::array<std::uint8_t, 8>, 256>& font() {
    static std::array<std::array<std::uint8_t, 8>, 256> rows_of{};
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        load_glyphs();
        for (int code = 0; code < 256; ++code)
            for (int word = 0; word < 4; ++word) {
                const std::int32_t value = GlyphTable.get(code, word);
                rows_of[code][2 * word] = static_cast<std::uint8_t>(value >> 8);
                rows_of[code][2 * word + 1] = static_cast<std::uint8_t>(value);
            }
    });
    return rows_of;
}

bool cell_is(const Picture& picture, const Geometry& g, int row, int column, std::uint8_t code) {
    const auto& glyph = font()[code];
    const int x = g.x0 + (column - 1) * g.cw, y = g.y0 + (row - 1) * 2 * g.cw;
    for (int dy = 0; dy < 2 * g.cw; ++dy)
        for (int dx = 0; dx < g.cw; ++dx)
            if (picture.at(x + dx, y + dy) != (inked(glyph, g.cw, dy, dx) ? ink : paper)) return false;
    return true;
}

}  // namespace

std::array<std::uint8_t, 8> glyph_rows(std::uint8_t code) { return font()[code]; }

Cells::Cells() {
    for (auto& row : codes) row.fill(' ');
}

Cells legend_screen() {
    Cells cells;
    for (std::size_t line = 0; line < legend.size(); ++line)
        for (std::size_t i = 0; i < legend[line].size(); ++i)
            cells.codes[line][i] = static_cast<std::uint8_t>(legend[line][i]);
    return cells;
}

void paint_slot(Cells& cells, int slot, std::uint8_t code) {
    const auto glyph = glyph_rows(code);
    const int row0 = (slot / 10) * 8, column0 = (slot % 10) * 8;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) cells.codes[row0 + r][column0 + c] = ((glyph[r] >> (7 - c)) & 1) ? block : ' ';
}

bool slot_shows(const Cells& cells, int slot, std::uint8_t code) {
    Cells painted = cells;
    paint_slot(painted, slot, code);
    return painted == cells;
}

bool shows_text(const Cells& cells, std::string_view text) {
    for (const auto& row : cells.codes)
        if (std::string_view(reinterpret_cast<const char*>(row.data()), row.size()).find(text) != std::string_view::npos)
            return true;
    return false;
}

ConsoleText& ConsoleText::text(std::string_view text) {
    for (char c : text) {
        if (column_ == columns + 1) line_end();
        cells_.at(row_, column_++) = static_cast<std::uint8_t>(c);
    }
    return *this;
}

ConsoleText& ConsoleText::line_end() {
    column_ = 1;
    if (row_ < rows) {
        ++row_;
        return *this;
    }
    for (int row = 1; row < rows; ++row) cells_.codes[row - 1] = cells_.codes[row];
    cells_.codes[rows - 1].fill(' ');
    return *this;
}

Picture picture_of(const Cells& cells, int width, int height) {
    Picture picture{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, paper)};
    const Geometry g = geometry(width, height);
    for (int row = 1; row <= rows; ++row)
        for (int column = 1; column <= columns; ++column) {
            const auto& glyph = font()[cells.at(row, column)];
            const int x = g.x0 + (column - 1) * g.cw, y = g.y0 + (row - 1) * 2 * g.cw;
            for (int dy = 0; dy < 2 * g.cw; ++dy)
                for (int dx = 0; dx < g.cw; ++dx)
                    if (inked(glyph, g.cw, dy, dx))
                        picture.pixels[static_cast<std::size_t>(y + dy) * width + x + dx] = ink;
        }
    return picture;
}

std::optional<Cells> read_cells(const Picture& picture) {
    const Geometry g = geometry(picture.width, picture.height);
    if (g.cw == 0) return std::nullopt;
    Cells cells;
    for (int row = 1; row <= rows; ++row)
        for (int column = 1; column <= columns; ++column) {
            // The likely codes first: a space, a block.
            int found = -1;
            for (int code : {32, 219})
                if (found < 0 && cell_is(picture, g, row, column, static_cast<std::uint8_t>(code))) found = code;
            for (int code = 0; code < 256 && found < 0; ++code)
                if (cell_is(picture, g, row, column, static_cast<std::uint8_t>(code))) found = code;
            if (found < 0) return std::nullopt;
            cells.at(row, column) = static_cast<std::uint8_t>(found);
        }
    return cells;
}

std::string dump(const Cells& cells) {
    std::ostringstream out;
    for (int row = 1; row <= rows; ++row) {
        std::string line;
        for (int column = 1; column <= columns; ++column) {
            const std::uint8_t code = cells.at(row, column);
            line += code == block ? '#' : (code >= 32 && code < 127) ? static_cast<char>(code) : '?';
        }
        line.erase(line.find_last_not_of(' ') + 1);
        out << (row < 10 ? " " : "") << row << "|" << line << "\n";
    }
    return out.str();
}

namespace {

// The first pixel where two pictures of one size differ, described.
std::string first_difference(const Picture& expected, const Picture& actual) {
    if (expected.width != actual.width || expected.height != actual.height)
        return "a picture of " + std::to_string(actual.width) + "x" + std::to_string(actual.height);
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            if (expected.at(x, y) != actual.at(x, y)) {
                std::ostringstream out;
                out << "first difference at pixel (" << x << ", " << y << "): expected " << std::hex
                    << expected.at(x, y) << ", shown " << actual.at(x, y);
                return out.str();
            }
    return "no difference";
}

}  // namespace

Screenshot whole_screen(const XServer& server) {
    return [&server] { return server.screenshot(); };
}

::testing::AssertionResult screen_shows(const Screenshot& screenshot, const Cells& expected,
                                        std::chrono::milliseconds timeout, const std::vector<Area>& covered) {
    std::optional<Picture> shot;
    std::optional<Picture> wanted;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        shot = screenshot();
        if (shot) {
            if (!wanted || wanted->width != shot->width || wanted->height != shot->height)
                wanted = picture_of(expected, shot->width, shot->height);
            // The covered pixels are taken as shown.
            for (const Area& rect : covered)
                for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.height, shot->height); ++y)
                    for (int x = std::max(rect.x, 0); x < std::min(rect.x + rect.width, shot->width); ++x)
                        wanted->pixels[static_cast<std::size_t>(y) * wanted->width + x] = shot->at(x, y);
            if (*shot == *wanted) return ::testing::AssertionSuccess();
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!shot) return ::testing::AssertionFailure() << "no screenshot (is xwd, from x11-apps, or grim installed?)";
    auto failure = ::testing::AssertionFailure() << first_difference(*wanted, *shot) << "\nexpected:\n"
                                                 << dump(expected);
    if (auto cells = read_cells(*shot))
        failure << "shown:\n" << dump(*cells);
    else
        failure << "shown: a picture that is not all cells of the glyph table";
    return failure;
}

::testing::AssertionResult screen_reads(const Screenshot& screenshot, const std::function<bool(const Cells&)>& condition,
                                        Cells& cells, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool read_any = false;
    for (;;) {
        if (auto shot = screenshot()) {
            if (auto read = read_cells(*shot)) {
                cells = *read;
                read_any = true;
                if (condition(cells)) return ::testing::AssertionSuccess();
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!read_any) return ::testing::AssertionFailure() << "the screen never showed cells of the glyph table";
    return ::testing::AssertionFailure() << "the screen shows:\n" << dump(cells);
}

::testing::AssertionResult screen_is_all(const Screenshot& screenshot, std::uint32_t colour,
                                         std::chrono::milliseconds timeout) {
    std::optional<Picture> shot;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        shot = screenshot();
        if (shot && shot->all(colour)) return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!shot) return ::testing::AssertionFailure() << "no screenshot";
    auto failure = ::testing::AssertionFailure();
    for (int y = 0; y < shot->height; ++y)
        for (int x = 0; x < shot->width; ++x)
            if (shot->at(x, y) != colour)
                return failure << "pixel (" << x << ", " << y << ") of " << shot->width << "x" << shot->height
                               << " is " << std::hex << shot->at(x, y) << ", not " << colour;
    return failure;
}

}  // namespace glyphpad::testing::window
