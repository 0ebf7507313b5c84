// Draws the program's icon from its own font: one glyph, light grey on black,
// as the toy shows it, written as an SVG of square pixels.
// Usage: make_icon CODE OUTPUT.svg
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "glyphs/glyph_table.hpp"

namespace {

// Pixel (x, y) of a glyph, x = 0 the leftmost: row y is the high byte of word
// y / 2 for even rows and the low byte for odd ones, bit 7 on the left.
bool pixel(int code, int x, int y) {
    const std::int32_t word = glyphpad::GlyphTable.get(code, y / 2);
    const int row = y % 2 == 0 ? (word >> 8) & 0xFF : word & 0xFF;
    return (row >> (7 - x)) & 1;
}

// The glyph on a black square with a margin of one pixel all round; each run
// of lit pixels in a row is one rectangle.
std::string icon_svg(int code) {
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 10 10\""
        " shape-rendering=\"crispEdges\">\n"
        "  <rect width=\"10\" height=\"10\" fill=\"#000000\"/>\n"
        "  <g fill=\"#AAAAAA\">\n";
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8;) {
            if (!pixel(code, x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < 8 && pixel(code, end, y)) ++end;
            svg += "    <rect x=\"" + std::to_string(x + 1) + "\" y=\"" + std::to_string(y + 1) + "\" width=\"" +
                   std::to_string(end - x) + "\" height=\"1\"/>\n";
            x = end;
        }
    }
    svg += "  </g>\n</svg>\n";
    return svg;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_icon CODE OUTPUT.svg\n";
        return 2;
    }
    const std::string_view code_text = argv[1];
    int code = -1;
    const auto [end, error] = std::from_chars(code_text.data(), code_text.data() + code_text.size(), code);
    if (error != std::errc{} || end != code_text.data() + code_text.size() || code < 0 || code > 255) {
        std::cerr << "make_icon: CODE must be a character code from 0 to 255, not " << code_text << "\n";
        return 2;
    }
    glyphpad::load_glyphs();
    std::ofstream out(argv[2], std::ios::binary);
    out << icon_svg(code);
    out.close();
    if (!out) {
        std::cerr << "make_icon: cannot write " << argv[2] << "\n";
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
