#include "runtime/window/sdl_key_map.hpp"

#include <optional>

namespace glyphpad::window {

namespace {

using keys::Key;
using keys::KeyEvent;

struct ScancodeKey {
    SDL_Scancode scancode;
    Key key;
    char ch;  // Key::text: the key's unshifted character on a US keyboard
};

constexpr ScancodeKey scancode_keys[] = {
    {SDL_SCANCODE_1, Key::text, '1'},
    {SDL_SCANCODE_2, Key::text, '2'},
    {SDL_SCANCODE_3, Key::text, '3'},
    {SDL_SCANCODE_4, Key::text, '4'},
    {SDL_SCANCODE_5, Key::text, '5'},
    {SDL_SCANCODE_6, Key::text, '6'},
    {SDL_SCANCODE_7, Key::text, '7'},
    {SDL_SCANCODE_8, Key::text, '8'},
    {SDL_SCANCODE_9, Key::text, '9'},
    {SDL_SCANCODE_0, Key::text, '0'},
    {SDL_SCANCODE_SPACE, Key::text, ' '},
    {SDL_SCANCODE_MINUS, Key::text, '-'},
    {SDL_SCANCODE_EQUALS, Key::text, '='},
    {SDL_SCANCODE_LEFTBRACKET, Key::text, '['},
    {SDL_SCANCODE_RIGHTBRACKET, Key::text, ']'},
    {SDL_SCANCODE_BACKSLASH, Key::text, '\\'},
    {SDL_SCANCODE_NONUSHASH, Key::text, '\\'},  // the same PC scan code as backslash
    {SDL_SCANCODE_SEMICOLON, Key::text, ';'},
    {SDL_SCANCODE_APOSTROPHE, Key::text, '\''},
    {SDL_SCANCODE_GRAVE, Key::text, '`'},
    {SDL_SCANCODE_COMMA, Key::text, ','},
    {SDL_SCANCODE_PERIOD, Key::text, '.'},
    {SDL_SCANCODE_SLASH, Key::text, '/'},
    // The 102nd key (beside left Shift) has no US character: only its text.
    {SDL_SCANCODE_NONUSBACKSLASH, Key::text, 0},
    {SDL_SCANCODE_RETURN, Key::enter, 0},
    {SDL_SCANCODE_RETURN2, Key::enter, 0},
    {SDL_SCANCODE_ESCAPE, Key::escape, 0},
    {SDL_SCANCODE_BACKSPACE, Key::backspace, 0},
    {SDL_SCANCODE_TAB, Key::tab, 0},
    {SDL_SCANCODE_CAPSLOCK, Key::caps_lock, 0},
    {SDL_SCANCODE_F1, Key::f1, 0},
    {SDL_SCANCODE_F2, Key::f2, 0},
    {SDL_SCANCODE_F3, Key::f3, 0},
    {SDL_SCANCODE_F4, Key::f4, 0},
    {SDL_SCANCODE_F5, Key::f5, 0},
    {SDL_SCANCODE_F6, Key::f6, 0},
    {SDL_SCANCODE_F7, Key::f7, 0},
    {SDL_SCANCODE_F8, Key::f8, 0},
    {SDL_SCANCODE_F9, Key::f9, 0},
    {SDL_SCANCODE_F10, Key::f10, 0},
    {SDL_SCANCODE_F11, Key::f11, 0},
    {SDL_SCANCODE_F12, Key::f12, 0},
    {SDL_SCANCODE_PRINTSCREEN, Key::print_screen, 0},
    {SDL_SCANCODE_SYSREQ, Key::print_screen, 0},
    {SDL_SCANCODE_SCROLLLOCK, Key::scroll_lock, 0},
    {SDL_SCANCODE_PAUSE, Key::pause, 0},
    {SDL_SCANCODE_INSERT, Key::insert, 0},
    {SDL_SCANCODE_HOME, Key::home, 0},
    {SDL_SCANCODE_PAGEUP, Key::page_up, 0},
    {SDL_SCANCODE_DELETE, Key::del, 0},
    {SDL_SCANCODE_END, Key::end, 0},
    {SDL_SCANCODE_PAGEDOWN, Key::page_down, 0},
    {SDL_SCANCODE_RIGHT, Key::right, 0},
    {SDL_SCANCODE_LEFT, Key::left, 0},
    {SDL_SCANCODE_DOWN, Key::down, 0},
    {SDL_SCANCODE_UP, Key::up, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, Key::num_lock, 0},
    {SDL_SCANCODE_KP_DIVIDE, Key::kp_divide, 0},
    {SDL_SCANCODE_KP_MULTIPLY, Key::kp_multiply, 0},
    {SDL_SCANCODE_KP_MINUS, Key::kp_subtract, 0},
    {SDL_SCANCODE_KP_PLUS, Key::kp_add, 0},
    {SDL_SCANCODE_KP_ENTER, Key::kp_enter, 0},
    {SDL_SCANCODE_KP_1, Key::kp_1, 0},
    {SDL_SCANCODE_KP_2, Key::kp_2, 0},
    {SDL_SCANCODE_KP_3, Key::kp_3, 0},
    {SDL_SCANCODE_KP_4, Key::kp_4, 0},
    {SDL_SCANCODE_KP_5, Key::kp_5, 0},
    {SDL_SCANCODE_KP_6, Key::kp_6, 0},
    {SDL_SCANCODE_KP_7, Key::kp_7, 0},
    {SDL_SCANCODE_KP_8, Key::kp_8, 0},
    {SDL_SCANCODE_KP_9, Key::kp_9, 0},
    {SDL_SCANCODE_KP_0, Key::kp_0, 0},
    {SDL_SCANCODE_KP_PERIOD, Key::kp_decimal, 0},
    {SDL_SCANCODE_KP_EQUALS, Key::kp_equal, 0},
    {SDL_SCANCODE_KP_COMMA, Key::kp_separator, 0},
    {SDL_SCANCODE_LCTRL, Key::modifier, 0},
    {SDL_SCANCODE_LSHIFT, Key::modifier, 0},
    {SDL_SCANCODE_LALT, Key::modifier, 0},
    {SDL_SCANCODE_LGUI, Key::modifier, 0},
    {SDL_SCANCODE_RCTRL, Key::modifier, 0},
    {SDL_SCANCODE_RSHIFT, Key::modifier, 0},
    {SDL_SCANCODE_RALT, Key::modifier, 0},
    {SDL_SCANCODE_RGUI, Key::modifier, 0},
    {SDL_SCANCODE_MODE, Key::modifier, 0},  // AltGr as X11's Mode_switch
};

}  // namespace

std::uint8_t modifiers_from_sdl(std::uint16_t sdl_mods) {
    return keys::mods_from({
        .shift = (sdl_mods & KMOD_SHIFT) != 0,
        .ctrl = (sdl_mods & KMOD_CTRL) != 0,
        .alt = (sdl_mods & KMOD_ALT) != 0,
        .meta = (sdl_mods & KMOD_GUI) != 0,
        .caps_lock = (sdl_mods & KMOD_CAPS) != 0,
        .num_lock = (sdl_mods & KMOD_NUM) != 0,
    });
}

keys::KeyEvent key_event_for(SDL_Scancode scancode, std::uint16_t sdl_mods) {
    KeyEvent event;
    event.mods = modifiers_from_sdl(sdl_mods);
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        event.key = Key::text;
        event.ch = static_cast<char32_t>('a' + (scancode - SDL_SCANCODE_A));
        return event;
    }
    for (const auto& k : scancode_keys) {
        if (k.scancode != scancode) continue;
        event.key = k.key;
        event.ch = static_cast<unsigned char>(k.ch);
        return event;
    }
    event.key = Key::other;  // F13 and up, Menu, media keys
    return event;
}

std::optional<keys::KeyEvent> key_event_for_press(SDL_Scancode scancode, std::uint16_t sdl_mods,
                                                  std::optional<std::string_view> text) {
    return keys::key_event_with_text(key_event_for(scancode, sdl_mods), text);
}

}  // namespace glyphpad::window
