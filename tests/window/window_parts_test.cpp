// The window's pure parts: where the cells lie on a display, and SDL's key
// events as PC keys.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "runtime/keyboard/pc_keyboard.hpp"
#include "runtime/window/sdl_key_map.hpp"
#include "runtime/pixels/cell_layout.hpp"

namespace glyphpad::window {
namespace {

struct LayoutCase {
    int width, height;
    int cw, origin_x, origin_y;
};

TEST(CellLayout, CellsAreCwByTwoCwCentredOnTheDisplay) {
    const LayoutCase cases[] = {
        {640, 400, 8, 0, 0},      // the PC's screen
        {1366, 768, 15, 83, 9},   // a laptop: 15 x 30 cells
        {1920, 1080, 21, 120, 15},
        {3840, 2160, 43, 200, 5},
        {80, 50, 1, 0, 0},
        {79, 600, 0, 39, 300},    // too narrow for one pixel a cell: all black
    };
    for (const auto& c : cases) {
        const pixels::CellLayout layout = pixels::layout_for(c.width, c.height);
        EXPECT_EQ(layout.cw, c.cw) << c.width << "x" << c.height;
        EXPECT_EQ(layout.origin_x, c.origin_x) << c.width << "x" << c.height;
        EXPECT_EQ(layout.origin_y, c.origin_y) << c.width << "x" << c.height;
    }
}

TEST(CellLayout, NearestNeighbourDrawsEachGlyphRowTwiceAtTheVgaShape) {
    const pixels::CellLayout pc = pixels::layout_for(640, 400);
    for (int dy = 0; dy < 16; ++dy) EXPECT_EQ(pc.glyph_row(dy), dy / 2);
    for (int dx = 0; dx < 8; ++dx) EXPECT_EQ(pc.glyph_column(dx), dx);
    // cw 15: pixel rows 0-1 are character row 0 (glyph row 0), 28-29 row 15.
    const pixels::CellLayout laptop = pixels::layout_for(1366, 768);
    EXPECT_EQ(laptop.glyph_row(0), 0);
    EXPECT_EQ(laptop.glyph_row(29), 7);
    EXPECT_EQ(laptop.glyph_column(14), 7);
}

struct KeyCase {
    const char* name;
    SDL_Scancode scancode;
    std::uint16_t sdl_mods;
    const char* text;  // what SDL's text input gave for the press; nullptr: none
    std::optional<PcKey> expected;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

// What a press gives: nothing when no key event comes of it.
std::optional<PcKey> decode(const KeyCase& c) {
    const auto text = c.text != nullptr ? std::optional<std::string_view>(c.text) : std::nullopt;
    const auto event = key_event_for_press(c.scancode, c.sdl_mods, text);
    if (!event) return std::nullopt;
    return keys::pc_key_for(*event);
}

class SdlKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SdlKeys, GiveWhatAPcGives) { EXPECT_EQ(decode(GetParam()), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Table, SdlKeys,
    ::testing::Values(
        KeyCase{"letter_by_its_text", SDL_SCANCODE_A, 0, "a", PcKey::character('a')},
        KeyCase{"azerty_q_key_types_a", SDL_SCANCODE_Q, 0, "a", PcKey::character('a')},
        KeyCase{"ctrl_goes_by_place", SDL_SCANCODE_Q, KMOD_LCTRL, "a", PcKey::character(17)},
        KeyCase{"caps_lock_text", SDL_SCANCODE_A, KMOD_CAPS, "A", PcKey::character('A')},
        KeyCase{"e_acute", SDL_SCANCODE_2, 0, "\xC3\xA9", PcKey::character(130)},
        KeyCase{"altgr_is_the_right_alt", SDL_SCANCODE_E, KMOD_RALT, "\xE2\x82\xAC", PcKey::extended(18)},
        KeyCase{"euro_typed_alone", SDL_SCANCODE_5, 0, "\xE2\x82\xAC", PcKey::unknown_key()},
        KeyCase{"two_characters", SDL_SCANCODE_A, 0, "ab", PcKey::unknown_key()},
        KeyCase{"broken_utf8", SDL_SCANCODE_A, 0, "\xC3", PcKey::unknown_key()},
        KeyCase{"iso_key_by_text", SDL_SCANCODE_NONUSBACKSLASH, 0, "<", PcKey::character('<')},
        KeyCase{"ctrl_c", SDL_SCANCODE_C, KMOD_LCTRL, nullptr, PcKey::character(3)},
        KeyCase{"ctrl_pause_breaks", SDL_SCANCODE_PAUSE, KMOD_RCTRL, nullptr, PcKey::break_press()},
        KeyCase{"ctrl_backslash_is_the_held_stop", SDL_SCANCODE_BACKSLASH, KMOD_LCTRL, nullptr,
                PcKey::held_stop_press()},
        KeyCase{"dead_key_gives_nothing_yet", SDL_SCANCODE_LEFTBRACKET, 0, nullptr, std::nullopt},
        KeyCase{"key_with_no_pc_form_and_no_text", SDL_SCANCODE_F13, 0, nullptr, PcKey::unknown_key()},
        KeyCase{"ctrl_alt_pause_discarded", SDL_SCANCODE_PAUSE, KMOD_LCTRL | KMOD_LALT, nullptr, std::nullopt},
        KeyCase{"pause_alone", SDL_SCANCODE_PAUSE, 0, nullptr, PcKey::unknown_key()},
        KeyCase{"keypad_8_num_lock", SDL_SCANCODE_KP_8, KMOD_NUM, "8", PcKey::character('8')},
        KeyCase{"keypad_8_up", SDL_SCANCODE_KP_8, 0, nullptr, PcKey::extended(72)},
        KeyCase{"keypad_8_shift_num_lock", SDL_SCANCODE_KP_8, KMOD_NUM | KMOD_LSHIFT, nullptr, PcKey::extended(72)},
        KeyCase{"f12_shift", SDL_SCANCODE_F12, KMOD_LSHIFT, nullptr, PcKey::extended(136)},
        KeyCase{"keypad_digit_text_dropped", SDL_SCANCODE_KP_8, 0, "8", PcKey::extended(72)},
        KeyCase{"alt_tab", SDL_SCANCODE_TAB, KMOD_LALT, nullptr, PcKey::extended(165)},
        KeyCase{"super_alone", SDL_SCANCODE_LGUI, KMOD_LGUI, nullptr, std::nullopt},
        KeyCase{"super_a", SDL_SCANCODE_A, KMOD_LGUI, nullptr, PcKey::unknown_key()},
        KeyCase{"ctrl_print_screen", SDL_SCANCODE_PRINTSCREEN, KMOD_LCTRL, nullptr, PcKey::extended(114)},
        KeyCase{"media_key", SDL_SCANCODE_AUDIOPLAY, 0, nullptr, PcKey::unknown_key()},
        KeyCase{"unknown_key_typing_text", SDL_SCANCODE_UNKNOWN, 0, "\xC3\xBC", PcKey::character(129)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glyphpad::window
