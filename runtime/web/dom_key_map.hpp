// The browser's keys (DOM KeyboardEvent) as the PC keyboard's key events.
//
// `code` names the key by its place on the keyboard, as a PC's scan code
// does: that is what a chord with Ctrl or Alt goes by. A key that types a
// character, pressed without Ctrl or Alt (or Meta), goes by `key`, the
// character the layout made of it (é, ü, £): the rule every host's key map
// keeps, typed_character.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/keyboard/keys_down.hpp"
#include "runtime/keyboard/pc_keyboard.hpp"
#include "runtime/keyboard/typed_character.hpp"

namespace glyphpad::web {

// The event's modifier state: its ctrlKey, shiftKey, altKey, metaKey and
// getModifierState("CapsLock"), getModifierState("NumLock").
using DomModifiers = keys::ModifierKeys;

// The key of a keydown: from its `code` and the modifiers, and from its `key`
// where the layout's character decides. Nothing for a dead key, or a
// character key whose `key` is no character (an input method's "Process").
std::optional<keys::KeyEvent> key_event_for_dom(std::string_view code, std::string_view key, DomModifiers mods);

// Which modifier the key of `code` is, for the keys down (keys_down.hpp):
// AltRight is Alt, or with `key` "AltGraph" a layout's AltGr.
keys::ModifierKey modifier_key_for_dom(std::string_view code, std::string_view key);

}  // namespace glyphpad::web
