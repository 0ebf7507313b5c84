#include "runtime/console/linux_key_codes.hpp"

#include <array>

namespace glyphpad::console {

namespace {

using keys::Key;

constexpr LinuxKey text(char c) { return {Key::text, static_cast<char32_t>(c), KeyRole::none}; }
constexpr LinuxKey key(Key k) { return {k, 0, KeyRole::none}; }
constexpr LinuxKey modifier(KeyRole role) { return {Key::modifier, 0, role}; }
constexpr LinuxKey lock(Key k, KeyRole role) { return {k, 0, role}; }

// linux/input-event-codes.h, for the keys of a PC keyboard. Every number not
// listed is a key with no PC form.
constexpr std::array<LinuxKey, 128> make_table() {
    std::array<LinuxKey, 128> t{};
    t[1] = key(Key::escape);
    const char digits[] = "1234567890-=";
    for (int i = 0; i < 12; ++i) t[2 + i] = text(digits[i]);  // KEY_1 .. KEY_EQUAL
    t[14] = key(Key::backspace);
    t[15] = key(Key::tab);
    const char top[] = "qwertyuiop[]";
    for (int i = 0; i < 12; ++i) t[16 + i] = text(top[i]);  // KEY_Q .. KEY_RIGHTBRACE
    t[28] = key(Key::enter);
    t[29] = modifier(KeyRole::left_ctrl);
    const char middle[] = "asdfghjkl;'`";
    for (int i = 0; i < 12; ++i) t[30 + i] = text(middle[i]);  // KEY_A .. KEY_GRAVE
    t[42] = modifier(KeyRole::left_shift);
    t[43] = text('\\');
    const char bottom[] = "zxcvbnm,./";
    for (int i = 0; i < 10; ++i) t[44 + i] = text(bottom[i]);  // KEY_Z .. KEY_SLASH
    t[54] = modifier(KeyRole::right_shift);
    t[55] = key(Key::kp_multiply);
    t[56] = modifier(KeyRole::left_alt);
    t[57] = text(' ');
    t[58] = lock(Key::caps_lock, KeyRole::caps_lock);
    for (int i = 0; i < 10; ++i) t[59 + i] = key(static_cast<Key>(static_cast<int>(Key::f1) + i));  // KEY_F1 .. KEY_F10
    t[69] = lock(Key::num_lock, KeyRole::num_lock);
    t[70] = lock(Key::scroll_lock, KeyRole::scroll_lock);
    t[71] = key(Key::kp_7);
    t[72] = key(Key::kp_8);
    t[73] = key(Key::kp_9);
    t[74] = key(Key::kp_subtract);
    t[75] = key(Key::kp_4);
    t[76] = key(Key::kp_5);
    t[77] = key(Key::kp_6);
    t[78] = key(Key::kp_add);
    t[79] = key(Key::kp_1);
    t[80] = key(Key::kp_2);
    t[81] = key(Key::kp_3);
    t[82] = key(Key::kp_0);
    t[83] = key(Key::kp_decimal);
    // KEY_102ND: the 102-key keyboard's extra key left of Z; '\' on the US layout.
    t[86] = text('\\');
    t[87] = key(Key::f11);
    t[88] = key(Key::f12);
    t[96] = key(Key::kp_enter);
    t[97] = modifier(KeyRole::right_ctrl);
    t[98] = key(Key::kp_divide);
    t[99] = key(Key::print_screen);  // KEY_SYSRQ: Print Screen, and Alt+SysRq
    t[100] = modifier(KeyRole::right_alt);
    t[102] = key(Key::home);
    t[103] = key(Key::up);
    t[104] = key(Key::page_up);
    t[105] = key(Key::left);
    t[106] = key(Key::right);
    t[107] = key(Key::end);
    t[108] = key(Key::down);
    t[109] = key(Key::page_down);
    t[110] = key(Key::insert);
    t[111] = key(Key::del);
    t[119] = key(Key::pause);
    t[125] = modifier(KeyRole::none);  // KEY_LEFTMETA: the left Windows key
    t[126] = modifier(KeyRole::none);  // KEY_RIGHTMETA
    // KEY_COMPOSE (127), the Menu key, stays Key::other.
    return t;
}

constexpr std::array<LinuxKey, 128> table = make_table();

}  // namespace

LinuxKey linux_key(std::uint16_t code) {
    if (code < table.size()) return table[code];
    return {};
}

}  // namespace glyphpad::console
