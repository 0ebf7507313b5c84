// What every key reader's fuzz target checks of what comes out: each key is
// a PC key the program can take, and nothing stops the toy but Ctrl+Pause
// (Ctrl+Break) or Ctrl+\ held as the hold rule says.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "runtime/keyboard/pc_key.hpp"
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

}  // namespace glyphpad::fuzz
