// What every key reader's fuzz target checks of what comes out: each key is
// a PC key the program can take, and nothing stops the toy but Ctrl+Pause
// (Ctrl+Break) or Ctrl+\ held as the hold rule says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "runtime/keyboard/pc_key.hpp"
#include "runtime/keyboard/pc_keyboard.hpp"
#include "runtime/keyboard/stop_key_hold.hpp"

namespace glyphpad::fuzz {

[[noreturn]] inline void fail(const char* target, const char* what) {
    std::fprintf(stderr, "%s: property broken: %s\n", target, what);
    std::abort();
}

// A PC key as the key queue takes it: a character of code 1 to 255, any
// extended code, an unknown key, the break or Ctrl+\ (28).
inline bool is_valid_pc_key(const PcKey& key) {
    switch (key.kind) {
        case PcKey::Kind::character: return key.code != 0;
        case PcKey::Kind::extended: return true;
        case PcKey::Kind::unknown:
        case PcKey::Kind::break_key: return key.code == 0;
        case PcKey::Kind::held_stop: return key.code == 28;
    }
    return false;
}

inline bool is_break(const std::optional<PcKey>& key) { return key && key->kind == PcKey::Kind::break_key; }
inline bool is_held_stop(const std::optional<PcKey>& key) { return key && key->kind == PcKey::Kind::held_stop; }

// Two mappings of one input agree in every field a host passes on.
inline bool same_key_event(const std::optional<keys::KeyEvent>& a, const std::optional<keys::KeyEvent>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->key == b->key && a->ch == b->ch && a->mods == b->mods && a->text == b->text &&
                  a->text_is_several == b->text_is_several);
}

// The hold rule seen from outside, for hosts that cannot say which keys are
// down (a terminal): Ctrl+\ gives the break only after an unbroken run of
// its strokes, no other key and no release among them, from a first one at
// least the hold's two seconds before; a second break in one run needs a
// hold of its own, two seconds after the first.
class StopRunWatch {
public:
    // Every stroke as it goes into the rule, and whether the rule gave the break for it.
    void stroke(keys::Stroke stroke, const std::optional<PcKey>& key, std::int64_t now_ns, bool gave_break,
                const char* target) {
        const bool stop_stroke = is_held_stop(key) && stroke != keys::Stroke::release;
        if (!stop_stroke) {
            run_ = false;
            if (gave_break && !is_break(key)) fail(target, "the break from a key that is not a stop key");
            return;
        }
        if (!run_) {
            run_ = true;
            since_ns_ = now_ns;
        }
        if (!gave_break) return;
        if (now_ns - since_ns_ < keys::StopKeyHold::hold_ns) fail(target, "Ctrl+\\ gave the break before two seconds");
        since_ns_ = now_ns;
    }

private:
    bool run_ = false;
    std::int64_t since_ns_ = 0;
};

// The hold rule seen from outside, for hosts that see every key go down and
// up (the console, a window, a page): Ctrl+\ gives the break only when its
// press, with Ctrl and without Alt or Super, is the last key to go down or
// up, two seconds or more before, with no key down then but Ctrl and \; once
// per press.
class PressedHoldWatch {
public:
    // A key went down or up (not a repeat); `starts_hold`: it is that press.
    void changed(bool starts_hold, std::int64_t now_ns) {
        since_ns_ = now_ns;
        armed_ = starts_hold;
    }

    // The rule gave the break from Ctrl+\ at `now_ns`, with `keys_down` keys down.
    void hold_break(std::int64_t now_ns, std::size_t keys_down, const char* target) {
        if (!armed_) fail(target, "the break from a hold that no press of Ctrl+\\ began, or a second one");
        if (now_ns - since_ns_ < keys::StopKeyHold::hold_ns) fail(target, "Ctrl+\\ gave the break before two seconds");
        if (keys_down > 2) fail(target, "Ctrl+\\ gave the break with other keys down");
        armed_ = false;
    }

    // Lets the rule's timer fire as the host's would, if it falls due by
    // `until_ns`, with `keys_down` keys down, and checks a break it gives.
    void wake(keys::StopKeyHold& hold, std::int64_t until_ns, std::size_t keys_down, const char* target) {
        const auto deadline = hold.deadline();
        if (!deadline || *deadline > until_ns) return;
        if (is_break(hold.due(*deadline, keys::other_keys_from_count(keys_down))))
            hold_break(*deadline, keys_down, target);
    }

private:
    bool armed_ = false;
    std::int64_t since_ns_ = 0;
};

}  // namespace glyphpad::fuzz
