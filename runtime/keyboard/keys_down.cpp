/*
 * Tracks held keys in two records that together make the count: a map of named keys, and a bit
 * mask of modifiers known only from event flags. A press first reconciles both with its flags,
 * then stores its own key; a release erases by name. A modifier's mask bit is set only while no
 * mapped key has that modifier, so it is not counted twice.
 */
#include "runtime/keyboard/keys_down.hpp"

#include <bit>
#include <iterator>

#include "runtime/keyboard/pc_keyboard.hpp"

namespace glyphpad::keys {

namespace {

struct FlaggedModifier {
    ModifierKey key;
    std::uint8_t bit;  // its mod:: bit in an event's flags
};

constexpr FlaggedModifier flagged[] = {
    {ModifierKey::shift, mod::shift},
    {ModifierKey::ctrl, mod::ctrl},
    {ModifierKey::alt, mod::alt},
    {ModifierKey::meta, mod::super},
};

// Gives 0 for none and other, so clearing with its complement leaves unseen_ unchanged.
std::uint8_t bit_of(ModifierKey key) {
    for (const FlaggedModifier& m : flagged)
        if (m.key == key) return m.bit;
    return 0;
}

}  // namespace

bool KeysDown::has_down(ModifierKey modifier) const {
    for (const auto& [name, key] : down_)
        if (key == modifier) return true;
    return false;
}

void KeysDown::forget_modifier(ModifierKey modifier) {
    std::erase_if(down_, [&](const auto& entry) { return entry.second == modifier; });
    unseen_ &= static_cast<std::uint8_t>(~bit_of(modifier));
}

void KeysDown::forget_all_but_modifiers() {
    std::erase_if(down_, [](const auto& entry) { return entry.second == ModifierKey::none; });
}

void KeysDown::press(std::string_view name, ModifierKey modifier, std::uint8_t held) {
    bool meta_went_up = false;
    for (const FlaggedModifier& m : flagged) {
        if ((held & m.bit) == 0) {
            // Up, whichever key-up went missing.
            if (m.key == ModifierKey::meta) meta_went_up = has_down(m.key) || (unseen_ & m.bit) != 0;
            // Must follow the Meta check above, since this erases what that check looks at.
            forget_modifier(m.key);
        } else if (m.key != modifier && !has_down(m.key)) {
            unseen_ |= m.bit;  // held, its key seen by none of the events
        }
    }
    // Done before the new key is stored, so that key survives the purge.
    if (meta_went_up) forget_all_but_modifiers();
    unseen_ &= static_cast<std::uint8_t>(~bit_of(modifier));  // seen now
    if (name.empty()) return;
    // When full, a new name is dropped, but a repeat of a stored one still updates it.
    if (down_.size() < most_kept || down_.contains(name)) down_.insert_or_assign(std::string(name), modifier);
}

void KeysDown::release(std::string_view name, ModifierKey modifier) {
    if (const auto it = down_.find(name); it != down_.end()) down_.erase(it);
    if (modifier == ModifierKey::none || modifier == ModifierKey::other) return;
    if (!has_down(modifier)) unseen_ &= static_cast<std::uint8_t>(~bit_of(modifier));
    // A Mac's browser sends no key-up for a key let go while Cmd was held.
    if (modifier == ModifierKey::meta) forget_all_but_modifiers();
}

void KeysDown::forget_all() {
    down_.clear();
    unseen_ = 0;
}

// Pressing "a" with an unseen Ctrl held gives 1 + popcount(4) = 2.
std::size_t KeysDown::count() const { return down_.size() + static_cast<std::size_t>(std::popcount(unseen_)); }

}  // namespace glyphpad::keys
