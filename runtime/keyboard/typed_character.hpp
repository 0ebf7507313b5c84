// What every host's key map shares: the modifiers as the PC keyboard's, and
// the rule for when the character a key typed decides which key it was.
//
// A host names a key by its place on the keyboard, as a PC's scan code
// does, and may also say what character the layout made of it. A chord with
// Ctrl or Alt (or Super) goes by the place, as on a PC; a key that types a
// character, pressed without them, goes by that character (é, ü, £ on the
// layouts that have them), and a key the host has no place for is the
// character it typed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/keyboard/pc_keyboard.hpp"

namespace glyphpad::keys {

// The modifiers held and the locks on, as a host tells them.
struct ModifierKeys {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool meta = false;  // Meta, Super or the Windows or Command key: no PC key has it
    bool caps_lock = false;
    bool num_lock = false;
};

// The same as the PC keyboard's mod:: bits.
std::uint8_t mods_from(ModifierKeys held);

// The one character of UTF-8 `text`: nothing when it holds none, several,
// or bytes that are no UTF-8.
std::optional<char32_t> only_character(std::string_view text);

// Whether the typed character decides the key: a character key, or one the
// host has no place for (Key::other), with neither Ctrl nor Alt nor Super held.
bool text_decides(const KeyEvent& event);

// The key press `event` (by its place) as the UTF-8 text it typed: one
// character, or several from an input method, which no PC key gives.
KeyEvent with_typed_text(KeyEvent event, std::string_view utf8);

// Which key a press gives: `event` by its place where the typed character
// does not decide; else by `typed`, the text the layout made of it. Nothing
// when a character key typed nothing: a dead key, or one an input method
// took, whose character comes with a key event of its own.
std::optional<KeyEvent> key_event_with_text(KeyEvent event, std::optional<std::string_view> typed);

}  // namespace glyphpad::keys
