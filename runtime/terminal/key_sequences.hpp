// What terminals send for keys: the key a terminal means by a CSI or SS3
// sequence, a kitty key number or a legacy control byte. What a PC gives for
// that key is the PC keyboard's business (runtime/keyboard/pc_keyboard.hpp).
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/keyboard/pc_keyboard.hpp"

namespace glyphpad::keys {

// The modifiers of an xterm-style modifier parameter m (1 + bits: 1 Shift,
// 2 Alt, 4 Ctrl, 8 Super or xterm's Meta, 16 Hyper, 32 Meta, 64 Caps Lock,
// 128 Num Lock). The lock bits are states, not keys held, and are dropped.
constexpr std::uint8_t modifiers_from_parameter(std::uint32_t m) {
    const std::uint32_t bits = m == 0 ? 0 : m - 1;
    std::uint8_t mods = static_cast<std::uint8_t>(bits & (mod::shift | mod::alt | mod::ctrl));
    if (bits & (8 | 16 | 32)) mods |= mod::super;
    return mods;
}

// VT220-style `CSI number ~` keys (also the number of rxvt's `$ ^ @` forms).
std::optional<KeyWithMods> tilde_key(std::uint32_t number);

// Keys named by the final byte of `CSI [1;m] final`.
std::optional<KeyWithMods> csi_final_key(char final_byte);

// Keys named by the final byte of `SS3 final` (ESC O final).
std::optional<KeyWithMods> ss3_final_key(char final_byte);

// The Linux console's `CSI [ letter` function keys.
std::optional<Key> linux_console_key(char letter);

// The modifiers rxvt puts in place of `~` (`$` Shift, `^` Ctrl, `@` both);
// nothing for other bytes.
std::optional<std::uint8_t> rxvt_suffix_modifiers(char final_byte);

// The key a kitty or xterm `CSI number u` key number names. Numbers that are
// characters give Key::text. The keypad's digits come with Num Lock on.
KeyWithMods kitty_key(std::uint32_t number);

// A control byte (0x00 to 0x1F but ESC, and 0x7F) as the key chord that sends it.
KeyEvent control_byte_key(unsigned char byte);

}  // namespace glyphpad::keys
