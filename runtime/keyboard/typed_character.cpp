#include "runtime/keyboard/typed_character.hpp"

#include <cstddef>

namespace glyphpad::keys {

namespace {

// The next character of UTF-8 text, taken off its front; nothing when the
// text is malformed there: a byte that starts no character, one missing, an
// overlong form (which would let one character pass for another), a
// surrogate or a code point beyond Unicode's.
std::optional<char32_t> next_character(std::string_view& text) {
    if (text.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length =
        lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || length > text.size()) return std::nullopt;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < shortest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    text.remove_prefix(length);
    return c;
}

}  // namespace

std::uint8_t mods_from(ModifierKeys held) {
    std::uint8_t mods = mod::none;
    if (held.shift) mods |= mod::shift;
    if (held.ctrl) mods |= mod::ctrl;
    if (held.alt) mods |= mod::alt;
    if (held.meta) mods |= mod::super;
    if (held.num_lock) mods |= mod::num_lock;
    if (held.caps_lock) mods |= mod::caps_lock;
    return mods;
}

std::optional<char32_t> only_character(std::string_view text) {
    const std::optional<char32_t> first = next_character(text);
    if (!first || !text.empty()) return std::nullopt;
    return first;
}

bool text_decides(const KeyEvent& event) {
    const bool may_type = event.key == Key::text || event.key == Key::other;
    return may_type && (event.mods & (mod::ctrl | mod::alt | mod::super)) == 0;
}

KeyEvent with_typed_text(KeyEvent event, std::string_view utf8) {
    const std::optional<char32_t> c = only_character(utf8);
    if (!c) {
        event.text_is_several = true;  // several characters, or none that can be read
        event.text = 0;
        return event;
    }
    event.text = *c;
    // A key of the layout's own, with no place the host knows: its character.
    if (event.key == Key::other) {
        event.key = Key::text;
        event.ch = *c;
    }
    return event;
}

std::optional<KeyEvent> key_event_with_text(KeyEvent event, std::optional<std::string_view> typed) {
    // By its place: a chord, or a key that types no character of its own;
    // the text a keypad digit or a chord made is dropped, since a key press
    // never gives two keys.
    if (!text_decides(event)) return event;
    if (typed) return with_typed_text(event, *typed);
    if (event.key == Key::other) return event;  // a key with no PC form and no text
    return std::nullopt;
}

}  // namespace glyphpad::keys
