// SDL's physical keys (scancodes) and modifier state as the PC keyboard's key
// events, and the text SDL reports typed by a key.
//
// The scancode names the key by its place on the keyboard, as a PC's scan
// code does: that is what a chord with Ctrl or Alt goes by. A key that types
// a character, pressed without Ctrl or Alt, goes by the text the layout made
// of it (é, ü, £): the rule every host's key map keeps, typed_character.hpp.
#pragma once

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/keyboard/pc_keyboard.hpp"
#include "runtime/keyboard/typed_character.hpp"

namespace glyphpad::window {

// The modifiers held and the locks that are on, from SDL's modifier state.
std::uint8_t modifiers_from_sdl(std::uint16_t sdl_mods);

// The key of a scancode with the modifiers held (SDL's KMOD_ bits).
keys::KeyEvent key_event_for(SDL_Scancode scancode, std::uint16_t sdl_mods);

// Whether the character comes from SDL's text input for this key press: a
// character key, or one SDL has no scancode for (a key of the layout's own,
// or one an input tool made up), with neither Ctrl nor Alt (nor Super) held.
using keys::text_decides;

// The key press as typed text: `utf8` is what SDL's text input reported
// for it (one character, or several from an input method).
using keys::with_typed_text;

// Which key a press gives, from its scancode, the modifiers and the text SDL
// made of it (nothing when it made none): by its text where text decides,
// else by its scancode. Nothing for a character key that typed nothing.
std::optional<keys::KeyEvent> key_event_for_press(SDL_Scancode scancode, std::uint16_t sdl_mods,
                                                  std::optional<std::string_view> text);

}  // namespace glyphpad::window
