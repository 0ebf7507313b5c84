// The keys down, as a host's key events tell them where some key-ups never
// come: a browser sends none for a key let go while the page had no focus
// or was hidden, and a Mac's browser none for a key let go while Cmd (Meta)
// was held. What it tells decides whether Ctrl+\ is held alone
// (stop_key_hold.hpp), so a key taken for down for good would take the stop
// away. Three rules keep the count true:
//   - when Meta goes up, every key down but the modifiers is forgotten;
//   - each keydown's own flags say which of Shift, Ctrl, Alt and Meta are
//     held: one not held is up, whatever key-up went missing, and one held
//     whose key was not seen going down counts as one key down;
//   - when the host loses the keyboard, every key is forgotten.
//
// Pure: the host feeds it each event on its keyboard thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace glyphpad::keys {

// Which modifier a key is.
enum class ModifierKey : std::uint8_t {
    none,  // a key that types, moves or does nothing: no modifier
    shift,
    ctrl,
    alt,
    meta,
    other,  // a modifier no event flag tells of: AltGr as a layout's third level
};

class KeysDown {
public:
    // A key went down (or repeats): `name` is the host's name for it (its
    // place on the keyboard; a key with no name is not kept), `modifier` what
    // it is, `held` the modifiers the event says are held (mod:: bits).
    void press(std::string_view name, ModifierKey modifier, std::uint8_t held);
    // A key went up.
    void release(std::string_view name, ModifierKey modifier);
    // The host lost the keyboard: it sees no key go up from now on.
    void forget_all();

    // How many keys are down, the modifiers counted by the flags among them.
    std::size_t count() const;

    // No more than this many named keys are kept: a keyboard has fewer.
    static constexpr std::size_t most_kept = 128;

private:
    void forget_modifier(ModifierKey modifier);
    void forget_all_but_modifiers();
    bool has_down(ModifierKey modifier) const;

    std::map<std::string, ModifierKey, std::less<>> down_;
    // Modifiers the flags say are held whose key was not seen going down.
    std::uint8_t unseen_ = 0;
};

}  // namespace glyphpad::keys
