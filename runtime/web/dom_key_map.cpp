#include "runtime/web/dom_key_map.hpp"

#include <iterator>

namespace glyphpad::web {

namespace {

using keys::Key;
using keys::KeyEvent;

struct CodeKey {
    std::string_view code;
    Key key;
    char ch;  // Key::text: the key's unshifted character on a US keyboard
};

constexpr CodeKey code_keys[] = {
    {"Space", Key::text, ' '},
    {"Minus", Key::text, '-'},
    {"Equal", Key::text, '='},
    {"BracketLeft", Key::text, '['},
    {"BracketRight", Key::text, ']'},
    {"Backslash", Key::text, '\\'},
    {"Semicolon", Key::text, ';'},
    {"Quote", Key::text, '\''},
    {"Backquote", Key::text, '`'},
    {"Comma", Key::text, ','},
    {"Period", Key::text, '.'},
    {"Slash", Key::text, '/'},
    // The 102nd key (beside left Shift) and the Japanese and Brazilian keys
    // have no US character: only the layout's.
    {"IntlBackslash", Key::text, 0},
    {"IntlRo", Key::text, 0},
    {"IntlYen", Key::text, 0},
    {"Enter", Key::enter, 0},
    {"Escape", Key::escape, 0},
    {"Backspace", Key::backspace, 0},
    {"Tab", Key::tab, 0},
    {"CapsLock", Key::caps_lock, 0},
    {"F1", Key::f1, 0},
    {"F2", Key::f2, 0},
    {"F3", Key::f3, 0},
    {"F4", Key::f4, 0},
    {"F5", Key::f5, 0},
    {"F6", Key::f6, 0},
    {"F7", Key::f7, 0},
    {"F8", Key::f8, 0},
    {"F9", Key::f9, 0},
    {"F10", Key::f10, 0},
    {"F11", Key::f11, 0},
    {"F12", Key::f12, 0},
    {"PrintScreen", Key::print_screen, 0},
    {"ScrollLock", Key::scroll_lock, 0},
    {"Pause", Key::pause, 0},
    {"Insert", Key::insert, 0},
    {"Home", Key::home, 0},
    {"PageUp", Key::page_up, 0},
    {"Delete", Key::del, 0},
    {"End", Key::end, 0},
    {"PageDown", Key::page_down, 0},
    {"ArrowRight", Key::right, 0},
    {"ArrowLeft", Key::left, 0},
    {"ArrowDown", Key::down, 0},
    {"ArrowUp", Key::up, 0},
    {"NumLock", Key::num_lock, 0},
    {"NumpadDivide", Key::kp_divide, 0},
    {"NumpadMultiply", Key::kp_multiply, 0},
    {"NumpadSubtract", Key::kp_subtract, 0},
    {"NumpadAdd", Key::kp_add, 0},
    {"NumpadEnter", Key::kp_enter, 0},
    {"Numpad1", Key::kp_1, 0},
    {"Numpad2", Key::kp_2, 0},
    {"Numpad3", Key::kp_3, 0},
    {"Numpad4", Key::kp_4, 0},
    {"Numpad5", Key::kp_5, 0},
    {"Numpad6", Key::kp_6, 0},
    {"Numpad7", Key::kp_7, 0},
    {"Numpad8", Key::kp_8, 0},
    {"Numpad9", Key::kp_9, 0},
    {"Numpad0", Key::kp_0, 0},
    {"NumpadDecimal", Key::kp_decimal, 0},
    {"NumpadEqual", Key::kp_equal, 0},
    {"NumpadComma", Key::kp_separator, 0},
    {"ControlLeft", Key::modifier, 0},
    {"ControlRight", Key::modifier, 0},
    {"ShiftLeft", Key::modifier, 0},
    {"ShiftRight", Key::modifier, 0},
    {"AltLeft", Key::modifier, 0},
    {"AltRight", Key::modifier, 0},  // AltGr too
    {"MetaLeft", Key::modifier, 0},
    {"MetaRight", Key::modifier, 0},
    {"OSLeft", Key::modifier, 0},   // Meta's name in older browsers
    {"OSRight", Key::modifier, 0},
};

struct CodeModifier {
    std::string_view code;
    keys::ModifierKey modifier;
};

constexpr CodeModifier code_modifiers[] = {
    {"ShiftLeft", keys::ModifierKey::shift}, {"ShiftRight", keys::ModifierKey::shift},
    {"ControlLeft", keys::ModifierKey::ctrl}, {"ControlRight", keys::ModifierKey::ctrl},
    {"AltLeft", keys::ModifierKey::alt},     {"AltRight", keys::ModifierKey::alt},
    {"MetaLeft", keys::ModifierKey::meta},   {"MetaRight", keys::ModifierKey::meta},
    {"OSLeft", keys::ModifierKey::meta},     {"OSRight", keys::ModifierKey::meta},
};

KeyEvent key_event_for_code(std::string_view code, std::uint8_t mods) {
    KeyEvent event;
    event.mods = mods;
    // KeyA to KeyZ and Digit0 to Digit9.
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
        event.key = Key::text;
        event.ch = static_cast<char32_t>(code[3] - 'A' + 'a');
        return event;
    }
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
        event.key = Key::text;
        event.ch = static_cast<char32_t>(code[5]);
        return event;
    }
    for (const auto& k : code_keys) {
        if (k.code != code) continue;
        event.key = k.key;
        event.ch = static_cast<unsigned char>(k.ch);
        return event;
    }
    event.key = Key::other;  // F13 and up, ContextMenu, media keys, ""
    return event;
}

}  // namespace

std::optional<keys::KeyEvent> key_event_for_dom(std::string_view code, std::string_view key, DomModifiers mods) {
    // The DOM names the keys that type nothing ("Dead", "Process",
    // "Unidentified", "Shift"): a `key` of one character is what the key
    // typed, any other is no text.
    const bool typed = keys::only_character(key).has_value();
    return keys::key_event_with_text(key_event_for_code(code, keys::mods_from(mods)),
                                     typed ? std::optional<std::string_view>(key) : std::nullopt);
}

keys::ModifierKey modifier_key_for_dom(std::string_view code, std::string_view key) {
    // AltGr sets no altKey on the events that follow.
    if (code == "AltRight" && key == "AltGraph") return keys::ModifierKey::other;
    for (const CodeModifier& m : code_modifiers)
        if (m.code == code) return m.modifier;
    return keys::ModifierKey::none;
}

}  // namespace glyphpad::web
