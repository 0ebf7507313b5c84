// The terminal control sequences the toy sends, spelled once.
#pragma once

#include <string_view>

namespace glyphpad::control {

constexpr std::string_view hide_cursor = "\x1b[?25l";
constexpr std::string_view show_cursor = "\x1b[?25h";
// Light grey on black, as on a PC, whatever the terminal's own colours.
constexpr std::string_view pc_colours = "\x1b[0;37;40m";
constexpr std::string_view reset_attributes = "\x1b[0m";
constexpr std::string_view erase_display = "\x1b[2J";
// The end of every hand-back: plain attributes, the cursor shown.
constexpr std::string_view attributes_and_cursor_back = "\x1b[0m\x1b[?25h";

// Unambiguous key reports (kitty's "disambiguate escape codes" and xterm's
// modifyOtherKeys level 2), asked for and undone together.
constexpr std::string_view request_key_reports = "\x1b[>1u\x1b[>4;2m";
constexpr std::string_view undo_key_reports = "\x1b[<u\x1b[>4m";

}  // namespace glyphpad::control
