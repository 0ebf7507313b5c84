// The key numbers the Linux console reports in its raw keyboard mode
// (K_MEDIUMRAW: the kernel's KEY_* numbers), as the keys of a 101/102/104-key
// PC keyboard: a key the PC keyboard table knows, or a modifier or lock key
// whose presses and releases the console host follows itself.
#pragma once

#include <cstdint>

#include "runtime/keyboard/pc_keyboard.hpp"

namespace glyphpad::console {

// What a key does besides being a key.
enum class KeyRole : std::uint8_t {
    none,
    left_shift,
    right_shift,
    left_ctrl,
    right_ctrl,
    left_alt,
    right_alt,
    caps_lock,
    num_lock,
    scroll_lock,
};

struct LinuxKey {
    // The key as the PC keyboard table names it: Key::text with the US
    // keyboard's unshifted character in `ch`; the keypad's keys as their
    // Num Lock forms (Key::kp_7 ...); Key::modifier for Shift, Ctrl, Alt and
    // the Windows keys; Key::other for a key with no PC form.
    keys::Key key = keys::Key::other;
    char32_t ch = 0;
    KeyRole role = KeyRole::none;

    friend constexpr bool operator==(const LinuxKey&, const LinuxKey&) = default;
};

// The key of raw key number `code` (KEY_ESC = 1 ...; a press as the console
// sends it, without the release bit). Numbers of no PC key give Key::other.
// Pause and Ctrl+Break both arrive as KEY_PAUSE (119): Key::pause.
LinuxKey linux_key(std::uint16_t code);

}  // namespace glyphpad::console
