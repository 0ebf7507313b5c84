#include "runtime/console/console_keyboard.hpp"

#include "runtime/console/linux_key_codes.hpp"
#include "runtime/keyboard/pc_keyboard.hpp"

namespace glyphpad::console {

namespace {
// linux/input-event-codes.h
constexpr std::uint16_t key_left_ctrl = 29, key_left_shift = 42, key_right_shift = 54, key_left_alt = 56,
                        key_right_ctrl = 97, key_right_alt = 100;
}  // namespace

std::optional<ConsoleStroke> ConsoleKeyboard::feed(std::uint8_t byte) {
    const bool release = (byte & 0x80) != 0;
    const std::uint8_t low = byte & 0x7F;
    switch (long_bytes_seen_) {
        case 1:
            long_high_ = low;
            long_bytes_seen_ = 2;
            return std::nullopt;
        case 2:
            long_bytes_seen_ = 0;
            return key_event(static_cast<std::uint16_t>(long_high_ << 7 | low), !long_release_);
        default:
            if (low == 0) {
                long_bytes_seen_ = 1;
                long_release_ = release;
                return std::nullopt;
            }
            return key_event(low, !release);
    }
}

std::uint8_t ConsoleKeyboard::modifiers() const {
    std::uint8_t mods = keys::mod::none;
    if (held_[key_left_shift] || held_[key_right_shift]) mods |= keys::mod::shift;
    if (held_[key_left_ctrl] || held_[key_right_ctrl]) mods |= keys::mod::ctrl;
    if (held_[key_left_alt] || held_[key_right_alt]) mods |= keys::mod::alt;
    if (leds_ & led::num_lock) mods |= keys::mod::num_lock;
    if (leds_ & led::caps_lock) mods |= keys::mod::caps_lock;
    return mods;
}

ConsoleStroke ConsoleKeyboard::key_event(std::uint16_t code, bool pressed) {
    if (code >= key_numbers)
        return {pressed ? keys::Stroke::press : keys::Stroke::release, PcKey::unknown_key(), others()};
    const bool repeated = pressed && held_[code];
    held_[code] = pressed;
    if (!pressed) return {keys::Stroke::release, std::nullopt, others()};

    const LinuxKey key = linux_key(code);
    // A lock changes on its first press only: a held lock key repeats.
    if (!repeated && key.role == KeyRole::caps_lock) leds_ ^= led::caps_lock;
    if (!repeated && key.role == KeyRole::num_lock) leds_ ^= led::num_lock;

    keys::KeyEvent event;
    event.key = key.key;
    event.ch = key.ch;
    event.mods = modifiers();
    return {repeated ? keys::Stroke::repeat : keys::Stroke::press, keys::pc_key_for(event), others()};
}

}  // namespace glyphpad::console
