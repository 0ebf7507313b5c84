// Checks a screenshot of the toy's window against the picture built from the
// glyph table, for the tests that take their screenshots through a desktop's
// own interface (GNOME Shell's Screenshot) rather than from C++.
//
// usage:
//   glyphpad-screen-check SHOT.ppm legend [KEYS]
//     the legend, and the glyph of the i-th byte of KEYS big in slot i
//   glyphpad-screen-check SHOT.ppm stop [KEYS]
//     the same with the stop's report over it, "*Break*" and the prompt
//     below it from column 1: on row 10 below the legend, or on the last
//     row of the band of the last glyph
//
// SHOT.ppm is a binary PPM (P6, maxval 255). Status 0 when the
// screenshot is exactly that picture, 1 when it is not (with the first pixel
// that differs, the cells expected and the cells shown), 2 for a bad call or
// an unreadable file.
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/window/screen_picture.hpp"

namespace glyphpad::testing::window {
namespace {

constexpr std::string_view prompt = "Hit any key to return to system";

std::optional<Picture> read_ppm(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    if (!(file >> magic >> width >> height >> maxval) || magic != "P6" || maxval != 255 || width <= 0 ||
        height <= 0 || width > 16384 || height > 16384)
        return std::nullopt;
    file.get();  // the one white space before the pixels
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * 3);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return std::nullopt;
    Picture picture{width, height, {}};
    picture.pixels.reserve(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < bytes.size(); i += 3)
        picture.pixels.push_back(static_cast<std::uint32_t>(bytes[i]) << 16 | bytes[i + 1] << 8 | bytes[i + 2]);
    return picture;
}

std::string first_difference(const Picture& expected, const Picture& shown) {
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            if (expected.at(x, y) != shown.at(x, y)) {
                std::ostringstream out;
                out << "first difference at pixel (" << x << ", " << y << ") of " << shown.width << "x"
                    << shown.height << ": expected " << std::hex << expected.at(x, y) << ", shown " << shown.at(x, y);
                return out.str();
            }
    return "no difference";
}

int mismatch(const Picture& shot, const Cells& expected) {
    std::cout << first_difference(picture_of(expected, shot.width, shot.height), shot) << "\nexpected:\n"
              << dump(expected);
    if (auto cells = read_cells(shot))
        std::cout << "shown:\n" << dump(*cells);
    else
        std::cout << "shown: a picture that is not all cells of the glyph table\n";
    return 1;
}

int usage() {
    std::cerr << "usage: glyphpad-screen-check SHOT.ppm legend [KEYS]\n"
                 "       glyphpad-screen-check SHOT.ppm stop [KEYS]\n";
    return 2;
}

int check(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2 || arguments.size() > 3) return usage();
    const auto shot = read_ppm(arguments[0]);
    if (!shot) {
        std::cerr << arguments[0] << ": not a binary PPM\n";
        return 2;
    }
    const std::string& what = arguments[1];
    if (what != "legend" && what != "stop") return usage();
    Cells expected = legend_screen();
    const std::string keys = arguments.size() == 3 ? arguments[2] : "";
    if (keys.size() > 30) return usage();
    for (std::size_t slot = 0; slot < keys.size(); ++slot)
        paint_slot(expected, static_cast<int>(slot), static_cast<std::uint8_t>(keys[slot]));
    if (what == "stop") {
        // Below the legend, or on the last row of the last glyph's band.
        const int row = keys.empty() ? 10 : 8 * (static_cast<int>(keys.size() - 1) / 10 + 1);
        ConsoleText(expected, row, 1).text("*Break*").line_end().text(prompt);
    }
    return *shot == picture_of(expected, shot->width, shot->height) ? 0 : mismatch(*shot, expected);
}

}  // namespace
}  // namespace glyphpad::testing::window

int main(int argc, char** argv) {
    return glyphpad::testing::window::check(std::vector<std::string>(argv + 1, argv + argc));
}
